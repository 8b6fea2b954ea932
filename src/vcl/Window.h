#pragma once

// Window classes whose procedure forwards to an object: the object's pointer
// comes with WM_NCCREATE and is kept in the window's user data. No error
// crosses the procedure: the object hands its events' errors to its error
// handler. Also the window idioms that the form, its controls and the message
// box share.

#include <array>
#include <utility>

#include "vcl/Host.h"
#include "vcl/Layout.h"
#include "win/Win.h"

namespace vcl {

// Registers the class once per process; fails when the system refuses it.
base::Status RegisterWindowClass(const wchar_t* name, WNDPROC proc, UINT style, HCURSOR cursor,
                                 HICON icon = nullptr);

// T has HandleMessage(HWND, UINT, WPARAM, LPARAM).
template <typename T>
LRESULT CALLBACK RoutedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* target = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!target) return DefWindowProcW(window, message, wParam, lParam);
    return target->HandleMessage(window, message, wParam, lParam);
}

// The end of an event: what it failed with goes to handler.
inline void Dispatch(TErrorHandler& handler, const base::Status& status) {
    if (!status) handler.HandleError(status.error());
}

class BackBuffer;

// Paints the window off screen through its back buffer, as PaintBuffered
// does, with one copy of that code for every window: paint(object, buffer,
// client, damaged area).
using PaintFunction = void (*)(void* object, HDC dc, const RECT& client, const RECT& area);
void PaintWindow(HWND window, BackBuffer& back, void* object, PaintFunction paint);

// Moves window to the centre of the work area of the monitor that holds
// monitorOf (the primary monitor when there is none), never left of or above it.
void CentreInWorkArea(HWND window, HWND monitorOf);

inline Point PointOf(LPARAM lParam) {
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// The press, capture and click of a window: a click is a left press and a
// release over the same target. The second press of a double click and a lost
// capture make none. Target{} stands for nothing clickable.
template <typename Target>
class ClickTracker {
public:
    // The mouse messages of a click; false for any other message. at gives
    // the target under a client point, click is called with the clicked one.
    template <typename At, typename Click>
    bool HandleMessage(HWND window, UINT message, LPARAM lParam, At at, Click click) {
        switch (message) {
            case WM_LBUTTONDOWN:
                pressed_ = at(PointOf(lParam));
                SetCapture(window);
                return true;
            case WM_LBUTTONUP: {
                const Target pressed = std::exchange(pressed_, Target{});
                if (GetCapture() == window) ReleaseCapture();
                if (pressed && at(PointOf(lParam)) == pressed) click(pressed);
                return true;
            }
            case WM_LBUTTONDBLCLK:  // the second press of a double click
            case WM_CAPTURECHANGED:
                pressed_ = Target{};
                return true;
        }
        return false;
    }

    void Cancel() { pressed_ = Target{}; }

private:
    Target pressed_{};
};

// The keys that may act as they go down: never by auto-repeat, and a key that
// was already down when the screen last changed not before its release.
class KeyGate {
public:
    // A WM_KEYDOWN of that key with those flags: whether it may act.
    bool MayAct(WPARAM key, LPARAM flags) const {
        const bool repeated = (flags & (1 << 30)) != 0;
        return !repeated && !(key < held_.size() && held_[key]);
    }
    void Released(WPARAM key) {
        if (key < held_.size()) held_[key] = false;
    }
    // A new screen: every key down now waits for its release.
    void HoldDownKeys() {
        for (std::size_t key = 1; key < held_.size(); ++key) {
            held_[key] = IsDown(key);
        }
    }
    // The window has the keyboard again: a key released meanwhile, while
    // its release went to another window, is free.
    void ForgetReleased() {
        for (std::size_t key = 1; key < held_.size(); ++key) {
            if (held_[key] && !IsDown(key)) held_[key] = false;
        }
    }

private:
    // As this thread's messages have it, or as the keyboard has it now (a
    // press still waiting in the queue).
    static bool IsDown(std::size_t key) {
        const int vk = static_cast<int>(key);
        return (GetKeyState(vk) & 0x8000) != 0 || (GetAsyncKeyState(vk) & 0x8000) != 0;
    }

    std::array<bool, 256> held_{};
};

}  // namespace vcl
