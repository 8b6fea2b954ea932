#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/Form.h"
#include "vcl/Win.h"

namespace vcl {
namespace {

HHOOK centringHook = nullptr;
HWND centringOn = nullptr;

// Moves the box, as it is first activated, to the centre of the work area of
// the main window's monitor.
LRESULT CALLBACK CentreBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        const HWND box = reinterpret_cast<HWND>(wParam);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        GetMonitorInfoW(MonitorFromWindow(centringOn, MONITOR_DEFAULTTOPRIMARY), &monitor);
        RECT bounds{};
        GetWindowRect(box, &bounds);
        const RECT& work = monitor.rcWork;
        const int x = work.left + ((work.right - work.left) - (bounds.right - bounds.left)) / 2;
        const int y = work.top + ((work.bottom - work.top) - (bounds.bottom - bounds.top)) / 2;
        SetWindowPos(box, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const HHOOK hook = centringHook;
        UnhookWindowsHookEx(std::exchange(centringHook, nullptr));
        return CallNextHookEx(hook, code, wParam, lParam);
    }
    return CallNextHookEx(centringHook, code, wParam, lParam);
}

}  // namespace

void ShowMessage(const Text& message) {
    const TForm* main = Application ? Application->MainForm() : nullptr;
    const HWND owner = main ? main->Handle() : nullptr;
    centringOn = owner;
    centringHook = SetWindowsHookExW(WH_CBT, CentreBox, nullptr, GetCurrentThreadId());
    const Text title = Application ? Application->Title() : Text();
    MessageBoxW(owner, W(message), W(title), MB_OK);
    if (centringHook) UnhookWindowsHookEx(std::exchange(centringHook, nullptr));
}

}  // namespace vcl
