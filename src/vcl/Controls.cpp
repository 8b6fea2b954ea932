#include "vcl/Controls.h"

#include "base/Reports.h"
#include "vcl/Window.h"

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
    if (OnClick) Dispatch(host_.ErrorHandler(), OnClick(this));
}

void TControl::SetFocusCue(bool shown) {
    if (shown == focusCue_) return;
    focusCue_ = shown;
    FocusCueChanged();
}

base::Status TControl::ReadProperty(const Property& property) {
    const std::string& name = property.name;
    if (name == "Left" || name == "Top" || name == "Width" || name == "Height") {
        TSU_ASSIGN(const long long value, IntValue(property));
        SetBound(name, static_cast<int>(value));
    } else if (name == "Visible") {
        TSU_ASSIGN(visible_, BoolValue(property));
    } else if (name == "Align") {
        TSU_ASSIGN(const std::string align, IdentValue(property));
        if (align == "alClient")
            align_ = Align::Client;
        else if (align == "alBottom")
            align_ = Align::Bottom;
        else if (align == "alNone")
            align_ = Align::None;
        else
            return UnknownProperty(property);
    } else if (name == "Cursor") {
        TSU_ASSIGN(const std::string cursor, IdentValue(property));
        if (cursor == "crHandPoint")
            cursor_ = TCursor::HandPoint;
        else if (cursor == "crDefault")
            cursor_ = TCursor::Default;
        else
            return UnknownProperty(property);
    } else if (name == "OnClick") {
        TSU_ASSIGN(const std::string method, IdentValue(property));
        TSU_ASSIGN(OnClick, host_.MethodAddress(method));
    } else {
        return UnknownProperty(property);
    }
    return {};
}

void TControl::SetBound(const std::string& name, int value) {
    if (name == "Left") {
        const int width = bounds_.Width();
        bounds_.left = value;
        bounds_.right = value + width;
    } else if (name == "Top") {
        const int height = bounds_.Height();
        bounds_.top = value;
        bounds_.bottom = value + height;
    } else if (name == "Width") {
        bounds_.right = bounds_.left + value;
    } else {
        bounds_.bottom = bounds_.top + value;
    }
}

void TControl::VisibleChanged() { host_.InvalidateArea(bounds_); }

void TControl::BoundsChanged() { Invalidate(); }

void TControl::Invalidate() { host_.InvalidateArea(bounds_); }

base::Status TWinControl::ReadProperty(const Property& property) {
    // Neither windowed control is a tab stop: the position is kept in the
    // description only.
    if (property.name == "TabOrder") {
        TSU_TRY(IntValue(property));
        return {};
    }
    return TControl::ReadProperty(property);
}

base::Status TWinControl::CreateChild(HWND parent, const wchar_t* className, const Text& text,
                                      void* target) {
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (Visible() ? WS_VISIBLE : 0);
    const Rect& r = BoundsRect();
    handle_.reset(CreateWindowExW(0, className, win::W(text), style, r.left, r.top, r.Width(),
                                  r.Height(), parent, nullptr, GetModuleHandleW(nullptr), target));
    if (!handle_) return base::reports::WindowNotCreated();
    return {};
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
