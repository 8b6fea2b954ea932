#pragma once

#include <cstdint>

#include "base/Text.h"

namespace uninstall {

// The window system's handle of the main window, opaque to the flow.
using WindowHandle = std::uintptr_t;

// The controls of the main window that the flow changes.
enum class Control { Panel1, Label1, Image1, Label2, Label3, Label4, ProgressBar1, tsLink };

// What the flow asks of the main window. Setting a value the control already
// has changes nothing.
class WindowOps {
public:
    virtual ~WindowOps() = default;
    virtual void SetVisible(Control control, bool visible) = 0;
    virtual void SetCaption(Control control, const Text& caption) = 0;
    virtual void SetProgressPosition(int position) = 0;
    virtual void EnableTimer() = 0;
    // Modal; returns once the user has dismissed the box.
    virtual void ShowMessage(const Text& message) = 0;
    // Returns at once; the window closes after the event method has returned.
    virtual void Close() = 0;
    virtual WindowHandle Handle() = 0;
};

}  // namespace uninstall
