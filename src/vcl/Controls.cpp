#include "vcl/Controls.h"

#include "base/Exceptions.h"

namespace vcl {

TControl::TControl(TControlHost& host) : TComponent(&host), host_(host) {}

void TControl::SetBoundsRect(const Rect& bounds) {
    if (bounds == bounds_) return;
    Invalidate();
    bounds_ = bounds;
    BoundsChanged();
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    VisibleChanged();
    if (align_ != Align::None) host_.Realign();
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::SetFocusCue(bool shown) {
    if (shown == focusCue_) return;
    focusCue_ = shown;
    FocusCueChanged();
}

void TControl::ReadProperty(const Property& property) {
    const std::string& name = property.name;
    Rect bounds = bounds_;
    if (name == "Left") {
        const int width = bounds.Width();
        bounds.left = static_cast<int>(IntValue(property));
        bounds.right = bounds.left + width;
    } else if (name == "Top") {
        const int height = bounds.Height();
        bounds.top = static_cast<int>(IntValue(property));
        bounds.bottom = bounds.top + height;
    } else if (name == "Width") {
        bounds.right = bounds.left + static_cast<int>(IntValue(property));
    } else if (name == "Height") {
        bounds.bottom = bounds.top + static_cast<int>(IntValue(property));
    } else if (name == "Visible") {
        visible_ = BoolValue(property);
    } else if (name == "Align") {
        const std::string& align = IdentValue(property);
        if (align == "alClient")
            align_ = Align::Client;
        else if (align == "alBottom")
            align_ = Align::Bottom;
        else if (align == "alNone")
            align_ = Align::None;
        else
            UnknownProperty(property);
    } else if (name == "Cursor") {
        const std::string& cursor = IdentValue(property);
        if (cursor == "crHandPoint")
            cursor_ = TCursor::HandPoint;
        else if (cursor == "crDefault")
            cursor_ = TCursor::Default;
        else
            UnknownProperty(property);
    } else if (name == "OnClick") {
        OnClick = host_.MethodAddress(IdentValue(property));
    } else {
        UnknownProperty(property);
    }
    bounds_ = bounds;
}

void TControl::VisibleChanged() { host_.InvalidateArea(bounds_); }

void TControl::BoundsChanged() { Invalidate(); }

void TControl::Invalidate() { host_.InvalidateArea(bounds_); }

void TWinControl::ReadProperty(const Property& property) {
    // Neither windowed control is a tab stop: the position is kept in the
    // description only.
    if (property.name == "TabOrder") {
        IntValue(property);
        return;
    }
    TControl::ReadProperty(property);
}

void TWinControl::CreateChild(HWND parent, const wchar_t* className, const Text& text,
                              void* target) {
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (Visible() ? WS_VISIBLE : 0);
    const Rect& r = BoundsRect();
    handle_.reset(CreateWindowExW(0, className, win::W(text), style, r.left, r.top, r.Width(),
                                  r.Height(), parent, nullptr, GetModuleHandleW(nullptr), target));
    if (!handle_) base::Raise(u"Error creating window");
}

void TWinControl::VisibleChanged() {
    if (Handle()) ShowWindow(Handle(), Visible() ? SW_SHOWNA : SW_HIDE);
}

void TWinControl::FocusCueChanged() {
    if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

void TWinControl::BoundsChanged() {
    if (!Handle()) return;
    const Rect& r = BoundsRect();
    SetWindowPos(Handle(), nullptr, r.left, r.top, r.Width(), r.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vcl
