#pragma once

// The removal of a folder that holds the program's own image: a copy of the
// program in a private folder waits for this process to end, then removes the
// folder as this process would have.

#include "uninstall/AfterExit.h"

namespace adapters {

class Win32AfterExit : public uninstall::AfterExit {
public:
    std::optional<Text> OwnImage() override;
    // Writes the held image into a new private folder of the temporary
    // folder and starts the copy there, hidden, with this process's handle
    // and the folder's.
    base::Status HandOver(uninstall::OpenedFile& folder) override;
};

// The copy's whole run: takes the two handles only when the first is another
// process whose image lies inside the second, a folder; schedules its own
// image and private folder for deletion at restart (or the folder at the next
// logon); waits for that process to end, however it ends; then finishes what
// the record of the clean-up still stands for, the folder judged again and
// removed through its handle, the original's image last, and deletes the
// record once nothing is left. Gives the exit code.
int RunAfterExit(const uninstall::AfterExitRequest& request);

}  // namespace adapters
