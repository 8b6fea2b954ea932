#pragma once

#include "vcl/Classes.h"
#include "vcl/Host.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace vcl {

// Ticks every Interval milliseconds while enabled, through the message loop,
// from a message-only window of its own.
class TTimer : public TComponent {
public:
    explicit TTimer(TControlHost& host);

    // Raises EOutOfResources when the system has no timer left.
    void SetEnabled(bool enabled);
    void ReadProperty(const Property& property) override;

    TNotifyEvent OnTimer;

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    TExceptionHandler& ExceptionHandler() const { return host_.ExceptionHandler(); }

private:
    TControlHost& host_;
    unsigned interval_ = 1000;
    bool enabled_ = false;
    win::UniqueWindow window_;
};

}  // namespace vcl
