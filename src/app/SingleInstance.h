#pragma once

// One window per user: the first start holds a name of its logon session, and
// a later start that finds the name held and that start's window answering
// brings the window to the front instead of opening one of its own.

#include "win/Handles.h"

namespace app {

class SingleInstance {
public:
    // Takes the name when no other start holds it.
    SingleInstance();

    // Another start of this executable holds the name and its window has
    // answered within a second: that window is now in front. Any other
    // holder (no such window, or one that does not answer) is no reason to
    // stop, and the start goes on as if it held the name.
    bool BroughtOtherForward() const;

private:
    win::UniqueKernelHandle name_;
    bool heldElsewhere_ = false;
};

}  // namespace app
