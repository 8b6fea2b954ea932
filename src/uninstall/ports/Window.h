#pragma once

#include <cstdint>

#include "base/Error.h"
#include "base/Text.h"

namespace uninstall {

// The window system's handle of the main window, opaque to the flow.
using WindowHandle = std::uintptr_t;

// The arrangements of the main window that the flow moves through. Each sets
// the controls it concerns; what it leaves alone stays as it was.
enum class Screen {
    Welcome,     // as the form has it: the bar «Удалить», the close label, the
                 // heading, the introduction; the progress bar hidden and empty
    Working,     // the heading over the empty progress bar: no bar, no close label
    Removed,     // the working screen after the removal: the full progress bar alone
    Completion,  // the completion heading, the thanks, the link and the bar «Закрыть»
};

// What the flow asks of the main window. Showing the screen that is up
// changes nothing.
class WindowOps {
public:
    virtual ~WindowOps() = default;
    virtual void ShowScreen(Screen screen) = 0;
    // Fails when the system has no timer left.
    virtual base::Status EnableTimer() = 0;
    // Modal; returns once the user has dismissed the box.
    virtual void ShowMessage(const Text& message) = 0;
    // The application's error display for error (nothing for the silent
    // kind); modal, returns once it is dismissed.
    virtual void ShowError(const base::Error& error) = 0;
    // Returns at once; the window closes after the event method has returned.
    virtual void Close() = 0;
    virtual WindowHandle Handle() = 0;
};

}  // namespace uninstall
