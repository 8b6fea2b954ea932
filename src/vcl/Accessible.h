#pragma once

// A form as a screen reader sees it (Microsoft Active Accessibility): its
// client area is an object of the form's own, whose children are the items
// the form lists, each named by the text it shows; the client area and a
// progress bar are named by the window's title. The accessibility library
// is no KnownDLL: it is loaded from the system directory at the first request.

#include <vector>

#include "win/Win.h"

namespace vcl {

class TControl;

enum class TAccessibleRole { StaticText, PushButton, Link, ProgressBar };

struct TAccessibleItem {
    TControl* control;
    TAccessibleRole role;
};

// What the object asks of the window it stands for (the form): its handle,
// the items shown, the focused one (null when none or the window has no
// keyboard focus), and the focus or the press of one, the press made once
// the message being handled is done.
class TAccessibleSource {
public:
    virtual HWND Handle() const = 0;
    virtual std::vector<TAccessibleItem> ShownItems() const = 0;
    virtual TControl* FocusedItem() const = 0;
    virtual void FocusItem(TControl* item) = 0;
    virtual void PressLater(TControl* item) = 0;

protected:
    ~TAccessibleSource() = default;
};

// The form's end of its object: made at the first WM_GETOBJECT, cut off
// from the form when the form's window goes (a reader may hold it longer).
class TAccessibleClient {
public:
    TAccessibleClient() = default;
    TAccessibleClient(const TAccessibleClient&) = delete;
    TAccessibleClient& operator=(const TAccessibleClient&) = delete;
    ~TAccessibleClient() { Detach(); }

    // The answer to WM_GETOBJECT for the client area; 0 for any other object
    // (the system's own answer) or when the library cannot be loaded.
    LRESULT Answer(TAccessibleSource& form, WPARAM wParam, LPARAM lParam);
    // Tells the readers that the items changed, and where the focus is.
    void ScreenChanged(TAccessibleSource& form);
    void FocusChanged(TAccessibleSource& form);
    void Detach();

    class Object;

private:
    Object* object_ = nullptr;  // one reference of its own
};

}  // namespace vcl
