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
    if (property.name == "Enabled") {
        // Timers start disabled; an event method arms them.
        return ExpectFalse(property);
    }
    if (property.name == "Interval") {
        TSU_ASSIGN(const long long interval, IntValue(property));
        interval_ = static_cast<unsigned>(interval);
        return {};
    }
    if (property.name == "OnTimer") {
        TSU_ASSIGN(const std::string method, IdentValue(property));
        TSU_ASSIGN(OnTimer, host_.MethodAddress(method));
        return {};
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
