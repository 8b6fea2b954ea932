#include "vcl/Panel.h"

#include "vcl/Window.h"

namespace vcl {
namespace {

constexpr wchar_t kPanelClass[] = L"TSU.Panel";

}  // namespace

void TPanel::SetCaption(const Text& caption) {
    if (caption == look_.caption) return;
    look_.caption = caption;
    if (Handle()) InvalidateRect(Handle(), nullptr, FALSE);
}

void TPanel::ReadProperty(const Property& property) {
    if (look_.ReadProperty(property)) return;
    const std::string& name = property.name;
    if (name == "BevelOuter") {
        if (IdentValue(property) != "bvNone") UnknownProperty(property);
    } else if (name == "ParentBackground" || name == "ParentFont") {
        if (BoolValue(property)) UnknownProperty(property);  // paints its own background
    } else {
        TWinControl::ReadProperty(property);
    }
}

void TPanel::CreateHandle(HWND parent) {
    RegisterWindowClass(kPanelClass, RoutedWindowProc<TPanel>, CS_DBLCLKS, nullptr);
    const Rect& r = BoundsRect();
    SetHandle(CreateWindowExW(0, kPanelClass, win::W(look_.caption), BaseStyle(), r.left, r.top,
                              r.Width(), r.Height(), parent, nullptr, GetModuleHandleW(nullptr),
                              this));
}

void TPanel::Paint(HDC dc, const RECT& client) {
    Fill(dc, client, look_.color.Resolve());
    const SelectScope font(dc, look_.font.Handle());
    SetTextColor(dc, look_.font.Color());
    SetBkMode(dc, TRANSPARENT);
    RECT area = client;
    DrawTextW(dc, win::W(look_.caption), -1, &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
}

LRESULT TPanel::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintBuffered(window, back_,
                          [this](HDC dc, const RECT& client, const RECT&) { Paint(dc, client); });
            return 0;
        case WM_LBUTTONDOWN:
            pressed_ = true;
            SetCapture(window);
            return 0;
        case WM_LBUTTONUP: {
            const bool pressed = std::exchange(pressed_, false);
            if (GetCapture() == window) ReleaseCapture();
            RECT client{};
            GetClientRect(window, &client);
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (pressed && PtInRect(&client, at)) Click();
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            // The second press of a double click makes no click.
            pressed_ = false;
            return 0;
        case WM_CAPTURECHANGED:
            pressed_ = false;
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) != HTCLIENT) break;
            SetCursor(LoadCursorW(nullptr, Cursor() == TCursor::HandPoint ? IDC_HAND : IDC_ARROW));
            return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vcl
