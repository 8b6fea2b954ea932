#pragma once

#include "vcl/Controls.h"

namespace vcl {

// The system's progress control, range 0 to its maximum.
class TProgressBar : public TWinControl {
public:
    using TWinControl::TWinControl;

    // The position of the full bar; before the window is made.
    void SetMax(int max) { max_ = max; }
    void SetPosition(int position);
    void CreateHandle(HWND parent) override;

private:
    int max_ = 100;  // the library's default
    int position_ = 0;
};

}  // namespace vcl
