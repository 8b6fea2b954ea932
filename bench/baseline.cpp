// The bare-window baseline of the benchmarks: a borderless pop-up window of the
// uninstaller's size, centred in the work area, that paints one colour and
// does nothing else. What start-up and memory cost at least under this Wine.
//
// Built with TSU_BENCH_FLOOR it is the memory floor: the same window that also
// creates one progress control of the common controls of version 6
// (bench/floor.rc asks for them), as the uninstaller must. Its peak working
// set plus the decoded pictures a screen shows is what that screen cannot do
// with less.

#include "win/Win.h"
#ifdef TSU_BENCH_FLOOR
// After the system's main header, which it needs.
#include <commctrl.h>
#endif

namespace {

#ifdef TSU_BENCH_FLOOR
constexpr wchar_t kClass[] = L"TSU.BenchFloor";
constexpr wchar_t kTitle[] = L"TSU bench floor";
constexpr DWORD kStyle = WS_POPUP | WS_CLIPCHILDREN;
// Where the uninstaller's bar lies, full, as after its removal.
constexpr RECT kBar{0, 592, 1035, 615};
#else
constexpr wchar_t kClass[] = L"TSU.BenchBaseline";
constexpr wchar_t kTitle[] = L"TSU bench baseline";
constexpr DWORD kStyle = WS_POPUP;
#endif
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
#ifdef TSU_BENCH_FLOOR
    const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    if (!InitCommonControlsEx(&controls)) return 1;
#endif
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
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, kClass, kTitle, kStyle, left, top, kWidth,
                                  kHeight, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
#ifdef TSU_BENCH_FLOOR
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, kBar.left,
                               kBar.top, kBar.right - kBar.left, kBar.bottom - kBar.top, window,
                               nullptr, instance, nullptr);
    if (!bar) return 1;
    SendMessageW(bar, PBM_SETPOS, 100, 0);
#endif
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
