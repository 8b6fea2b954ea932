#pragma once

#include "vcl/Controls.h"

namespace vcl {

// The system's progress control, range 0 to 100.
class TProgressBar : public TWinControl {
public:
    using TWinControl::TWinControl;

    void SetPosition(int position);
    void CreateHandle(HWND parent) override;

private:
    int position_ = 0;
};

}  // namespace vcl
