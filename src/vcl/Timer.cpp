#include "vcl/Timer.h"

#include "base/Reports.h"
#include "vcl/Window.h"

namespace vcl {
namespace {

constexpr wchar_t kTimerClass[] = L"TSU.Timer";
constexpr UINT_PTR kTimerId = 1;

}  // namespace

TTimer::TTimer(TControlHost& host) : TComponent(&host), host_(host) {}

base::Status TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return {};
    if (!enabled) {
        if (window_) KillTimer(window_.get(), kTimerId);
        enabled_ = false;
        return {};
    }
    if (!window_) {
        TSU_TRY(RegisterWindowClass(kTimerClass, RoutedWindowProc<TTimer>, 0, nullptr));
        window_.reset(CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), this));
    }
    if (!window_ || !SetTimer(window_.get(), kTimerId, interval_, nullptr)) {
        return base::reports::NotEnoughTimers();
    }
    enabled_ = true;
    return {};
}

base::Status TTimer::ReadProperty(const Property& property) {
    switch (IndexIn(property.name, "Enabled\0Interval\0OnTimer\0")) {
        case 0:
            // Timers start disabled; an event method arms them.
            return ExpectFalse(property);
        case 1: {
            TSU_ASSIGN(const long long interval, IntValue(property));
            interval_ = static_cast<unsigned>(interval);
            return {};
        }
        case 2:
            return ReadEvent(host_, property, OnTimer);
    }
    return UnknownProperty(property);
}

LRESULT TTimer::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTimerId) {
        if (OnTimer) Dispatch(host_.ErrorHandler(), OnTimer(this));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vcl
