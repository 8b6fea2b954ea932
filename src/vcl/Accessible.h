#pragma once

// A form as a screen reader sees it (Microsoft Active Accessibility): its
// client area is an object of the form's own, whose children are the items
// the form lists, each named by the text it shows. The accessibility library
// is no KnownDLL: it is loaded from the system directory at the first request.

#include "win/Win.h"

namespace vcl {

class TControl;
class TForm;

enum class TAccessibleRole { StaticText, PushButton, Link, ProgressBar };

struct TAccessibleItem {
    TControl* control;
    TAccessibleRole role;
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
    LRESULT Answer(TForm& form, WPARAM wParam, LPARAM lParam);
    // Tells the readers that the items changed, and where the focus is.
    void ScreenChanged(TForm& form);
    void FocusChanged(TForm& form);
    void Detach();

    class Object;

private:
    Object* object_ = nullptr;  // one reference of its own
};

}  // namespace vcl
