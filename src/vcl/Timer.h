#pragma once

#include "vcl/Classes.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace vcl {

class TForm;

// Ticks every Interval milliseconds while enabled, through the message loop,
// from a message-only window of its own.
class TTimer : public TComponent {
public:
    explicit TTimer(TForm& form);

    // Raises EOutOfResources when the system has no timer left.
    void SetEnabled(bool enabled);
    void ReadProperty(const Property& property) override;

    TNotifyEvent OnTimer;

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    TForm& form_;
    unsigned interval_ = 1000;
    bool enabled_ = false;
    win::UniqueWindow window_;
};

}  // namespace vcl
