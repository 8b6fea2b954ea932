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

base::Status ReadEvent(TControlHost& host, const Property& property, TNotifyEvent& to) {
    TSU_ASSIGN(const std::string method, IdentValue(property));
    TSU_ASSIGN(to, host.MethodAddress(method));
    return {};
}

base::Status TControl::ReadProperty(const Property& property) {
    const int index =
        IndexIn(property.name, "Left\0Top\0Width\0Height\0Visible\0Align\0Cursor\0OnClick\0");
    switch (index) {
        case 0:
        case 1:
        case 2:
        case 3: {
            int value = 0;
            TSU_TRY(ReadInt(property, value));
            SetBound(index, value);
            return {};
        }
        case 4:
            return ReadBool(property, visible_);
        case 5:
            return ReadChoice(property, "alNone\0alBottom\0alClient\0", align_);
        case 6:
            return ReadChoice(property, "crDefault\0crHandPoint\0", cursor_);
        case 7:
            return ReadEvent(host_, property, OnClick);
    }
    return UnknownProperty(property);
}

void TControl::SetBound(int index, int value) {
    switch (index) {
        case 0:  // Left: the width stays
            bounds_.right += value - bounds_.left;
            bounds_.left = value;
            break;
        case 1:  // Top: the height stays
            bounds_.bottom += value - bounds_.top;
            bounds_.top = value;
            break;
        case 2:
            bounds_.right = bounds_.left + value;
            break;
        default:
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
        int position = 0;
        return ReadInt(property, position);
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
