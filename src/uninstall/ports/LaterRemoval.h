#pragma once

// The platform's ways to remove a file or folder after this process: at the
// next restart, or at the user's next logon through the user's own RunOnce
// key.

#include "base/Error.h"
#include "base/Text.h"

namespace uninstall {

struct RunOnceValue {
    Text name;
    Text command;

    bool operator==(const RunOnceValue&) const = default;
};

class LaterRemoval {
public:
    virtual ~LaterRemoval() = default;
    // Deletion at the next restart (a folder once it is empty); fails when
    // the system refuses it.
    virtual base::Status AtRestart(const Text& path) = 0;
    // Writes the value under the user's own RunOnce key.
    virtual base::Status AtLogon(const RunOnceValue& value) = 0;
};

}  // namespace uninstall
