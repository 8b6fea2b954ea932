#pragma once

#include "vcl/Classes.h"
#include "vcl/Host.h"
#include "vcl/Window.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace vcl {

// Ticks every Interval milliseconds while enabled, through the message loop,
// from a message-only window of its own.
class TTimer : public TComponent {
public:
    static constexpr std::string_view kClassName = "TTimer";
    std::string_view ClassName() const override { return kClassName; }

    explicit TTimer(TControlHost& host);

    // Fails when the system has no timer left.
    base::Status SetEnabled(bool enabled);
    base::Status ReadProperty(const Property& property) override;

    TNotifyEvent OnTimer;

private:
    // The window's messages, reached through its routed procedure only.
    template <typename T>
    friend LRESULT CALLBACK RoutedWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    TControlHost& host_;
    unsigned interval_ = 1000;
    bool enabled_ = false;
    win::UniqueWindow window_;
};

}  // namespace vcl
