#pragma once

// The removal of a folder that holds the program's own image: a copy of the
// program in a private folder waits for this process to end, then removes the
// folder as this process would have.

#include "uninstall/AfterExit.h"

namespace win32 {

class Win32AfterExit : public uninstall::AfterExit {
public:
    std::optional<Text> OwnImage() override;
    // Copies the image into a new private folder under the temporary folder
    // and starts the copy there, hidden, with this process's handle.
    bool HandOver(const Text& folder) override;
};

// The copy's whole run: waits for the original, judges and hands over the
// folder as the original does, schedules its own image and private folder
// for deletion at restart. Gives the exit code.
int RunAfterExit(const uninstall::AfterExitRequest& request);

}  // namespace win32
