#include "vcl/Window.h"

#include "base/Reports.h"
#include "vcl/Graphics.h"

namespace vcl {

base::Status RegisterWindowClass(const wchar_t* name, WNDPROC proc, UINT style, HCURSOR cursor,
                                 HICON icon) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (GetClassInfoExW(instance, name, &existing)) return {};
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = style;
    windowClass.lpfnWndProc = proc;
    windowClass.hInstance = instance;
    windowClass.hCursor = cursor;
    windowClass.hIcon = icon;
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass)) return base::reports::ClassNotRegistered();
    return {};
}

void PaintWindow(HWND window, BackBuffer& back, void* object, PaintFunction paint) {
    PaintBuffered(window, back, [object, paint](HDC dc, const RECT& client, const RECT& area) {
        paint(object, dc, client, area);
    });
}

void CentreInWorkArea(HWND window, HWND monitorOf) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(monitorOf, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT bounds{};
    GetWindowRect(window, &bounds);
    const RECT& work = monitor.rcWork;
    const Point at = PlaceInWorkArea({work.left, work.top, work.right, work.bottom},
                                     bounds.right - bounds.left, bounds.bottom - bounds.top);
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace vcl
