// The bare-window baseline of the benchmarks: a borderless pop-up window of the
// uninstaller's size, centred in the work area, that paints one colour and
// does nothing else. What start-up and memory cost at least under this Wine.

#include "win/Win.h"

namespace {

constexpr wchar_t kClass[] = L"TSU.BenchBaseline";
constexpr wchar_t kTitle[] = L"TSU bench baseline";
constexpr int kWidth = 1035;
constexpr int kHeight = 615;
constexpr COLORREF kColour = RGB(0x20, 0x40, 0x80);

HBRUSH brush = nullptr;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            FillRect(dc, &paint.rcPaint, brush);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT covers every pixel
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    brush = CreateSolidBrush(kColour);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.lpszClassName = kClass;
    if (!RegisterClassExW(&windowClass)) return 1;

    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    int left = area.left + (area.right - area.left - kWidth) / 2;
    int top = area.top + (area.bottom - area.top - kHeight) / 2;
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, kClass, kTitle, WS_POPUP, left, top, kWidth,
                                  kHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(brush);
    return 0;
}
