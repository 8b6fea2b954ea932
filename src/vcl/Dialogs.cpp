#include "vcl/Dialogs.h"

#include "vcl/Application.h"
#include "vcl/Form.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace vcl {
namespace {

HWND centringOn = nullptr;
bool centred = false;

// Moves the box, as it is first activated, to the centre of the work area of
// the main window's monitor.
LRESULT CALLBACK CentreBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && !centred) {
        centred = true;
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
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

void ShowMessage(const Text& message) {
    const TForm* main = Application ? Application->MainForm() : nullptr;
    const HWND owner = main ? main->Handle() : nullptr;
    centringOn = owner;
    centred = false;
    const win::UniqueHook hook(SetWindowsHookExW(WH_CBT, CentreBox, nullptr, GetCurrentThreadId()));
    const Text title = Application ? Application->Title() : Text();
    MessageBoxW(owner, win::W(message), win::W(title), MB_OK);
}

}  // namespace vcl
