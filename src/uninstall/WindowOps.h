#pragma once

#include <cstdint>
#include <exception>

#include "base/Text.h"

namespace uninstall {

// The window system's handle of the main window, opaque to the flow.
using WindowHandle = std::uintptr_t;

// The controls of the main window that the flow changes, by the form's own
// names.
enum class Control {
    Panel1,        // the red bar at the bottom: «Удалить», later «Закрыть»
    Label1,        // «Закрыть» at the top right, on Image1
    Image1,        // the plate under Label1
    Label2,        // the title line «Начало удаления»
    Label3,        // the introduction, later the completion heading
    Label4,        // the text under it, later the thanks
    ProgressBar1,  // the working screen's bar, in Panel1's place
    tsLink,        // the community page's link on the completion screen
};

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
    // The application's error display for error (nothing for the silent
    // kind); modal, returns once it is dismissed, never throws.
    virtual void ShowError(std::exception_ptr error) = 0;
    // Returns at once; the window closes after the event method has returned.
    virtual void Close() = 0;
    virtual WindowHandle Handle() = 0;
};

}  // namespace uninstall
