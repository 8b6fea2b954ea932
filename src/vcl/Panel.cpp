#include "vcl/Panel.h"

#include "vcl/Window.h"

namespace vcl {
namespace {

constexpr wchar_t kPanelClass[] = L"TSU.Panel";
constexpr int kFocusInset = 4;  // the focus rectangle's distance from the edges

}  // namespace

void TPanel::SetCaption(const Text& caption) {
    if (caption == look_.caption) return;
    look_.caption = caption;
    // Before the window exists storing is enough: CreateHandle passes the caption on.
    if (!Handle()) return;
    // The window's text too: what the system tells of the window is its caption.
    SetWindowTextW(Handle(), win::W(caption));
    InvalidateRect(Handle(), nullptr, FALSE);
}

base::Status TPanel::ReadProperty(const Property& property) {
    TSU_ASSIGN(const bool looks, look_.ReadProperty(property));
    if (looks) return {};
    switch (IndexIn(property.name, "BevelOuter\0ParentBackground\0ParentFont\0")) {
        case 0:
            return ExpectIdent(property, "bvNone");
        case 1:
        case 2:
            return ExpectFalse(property);  // it paints its own background
    }
    return TWinControl::ReadProperty(property);
}

base::Status TPanel::CreateHandle(HWND parent) {
    // CS_DBLCLKS makes the second press of a quick pair arrive as a double-click message instead
    // of a plain press.
    TSU_TRY(RegisterWindowClass(kPanelClass, RoutedWindowProc<TPanel>, CS_DBLCLKS, nullptr));
    return CreateChild(parent, kPanelClass, look_.caption, this);
}

void TPanel::Paint(HDC dc, const RECT& client) {
    Fill(dc, client, look_.color.Resolve());
    const SelectScope font(dc, look_.font.Handle());
    SetTextColor(dc, look_.font.Color());
    SetBkMode(dc, TRANSPARENT);
    RECT area = client;
    DrawTextW(dc, win::W(look_.caption), -1, &area,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS | DT_NOPREFIX);
    if (FocusCue()) {
        RECT frame = client;
        // Negative amounts shrink: a 100 by 30 client gets a frame from (4, 4) to (96, 26).
        InflateRect(&frame, -kFocusInset, -kFocusInset);
        DrawFocusRect(dc, &frame);
    }
}

LRESULT TPanel::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto inside = [window](Point point) {
        RECT client{};
        GetClientRect(window, &client);
        return PtInRect(&client, POINT{point.x, point.y}) != FALSE;
    };
    if (clicks_.HandleMessage(window, message, lParam, inside, [this](bool) { Click(); })) {
        return 0;
    }
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            PaintWindow(window, back_, this,
                        [](void* panel, HDC dc, const RECT& client, const RECT&) {
                            static_cast<TPanel*>(panel)->Paint(dc, client);
                        });
            return 0;
        case WM_SETCURSOR:
            if (LOWORD(lParam) != HTCLIENT) break;
            SetCursor(LoadCursorW(nullptr, Cursor() == TCursor::HandPoint ? IDC_HAND : IDC_ARROW));
            return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vcl
