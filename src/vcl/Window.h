#pragma once

// Window classes whose procedure forwards to an object: the object's pointer
// comes with WM_NCCREATE and is kept in the window's user data. No exception
// crosses the procedure: the application's error display takes it.

#include "win/Win.h"

namespace vcl {

void HandleCurrentException() noexcept;

// Registers the class once per process.
void RegisterWindowClass(const wchar_t* name, WNDPROC proc, UINT style, HCURSOR cursor,
                         HICON icon = nullptr);

template <typename T>
LRESULT CALLBACK RoutedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* target = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!target) return DefWindowProcW(window, message, wParam, lParam);
    try {
        return target->HandleMessage(window, message, wParam, lParam);
    } catch (...) {
        HandleCurrentException();
        return 0;
    }
}

}  // namespace vcl
