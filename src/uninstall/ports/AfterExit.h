#pragma once

// The hand-over of a folder that holds the program's own running image to a
// copy of the program, which removes it once this process has ended.

#include <optional>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/ports/Files.h"

namespace uninstall {

class AfterExit {
public:
    virtual ~AfterExit() = default;
    // The resolved full path of the program's own image; nullopt when it
    // cannot be read.
    virtual std::optional<Text> OwnImage() = 0;
    // Starts the copy with the folder's handle (resolved and judged already);
    // fails when it could not be started, with the folder still held.
    virtual base::Status HandOver(OpenedFile& folder) = 0;
};

}  // namespace uninstall
