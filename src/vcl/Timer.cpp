#include "vcl/Timer.h"

#include "base/Exceptions.h"
#include "vcl/Window.h"

namespace vcl {
namespace {

constexpr wchar_t kTimerClass[] = L"TSU.Timer";
constexpr UINT_PTR kTimerId = 1;

}  // namespace

TTimer::TTimer(TControlHost& host) : TComponent(&host), host_(host) {}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    if (!enabled) {
        if (window_) KillTimer(window_.get(), kTimerId);
        enabled_ = false;
        return;
    }
    if (!window_) {
        RegisterWindowClass(kTimerClass, RoutedWindowProc<TTimer>, 0, nullptr);
        window_.reset(CreateWindowExW(0, kTimerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                      GetModuleHandleW(nullptr), this));
    }
    if (!window_ || !SetTimer(window_.get(), kTimerId, interval_, nullptr)) {
        base::Raise<base::EOutOfResources>(u"Not enough timers available");
    }
    enabled_ = true;
}

void TTimer::ReadProperty(const Property& property) {
    if (property.name == "Enabled") {
        // Timers start disabled; an event method arms them.
        if (BoolValue(property)) UnknownProperty(property);
    } else if (property.name == "Interval") {
        interval_ = static_cast<unsigned>(IntValue(property));
    } else if (property.name == "OnTimer") {
        OnTimer = host_.MethodAddress(IdentValue(property));
    } else {
        UnknownProperty(property);
    }
}

LRESULT TTimer::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTimerId) {
        if (OnTimer) OnTimer(this);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vcl
