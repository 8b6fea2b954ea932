#pragma once

#include "vcl/Controls.h"

namespace vcl {

// The system's progress control, range 0 to its maximum.
class TProgressBar : public TWinControl {
public:
    static constexpr std::string_view kClassName = "TProgressBar";
    std::string_view ClassName() const override { return kClassName; }

    using TWinControl::TWinControl;

    // The position of the full bar; before the window is made.
    void SetMax(int max) { max_ = max; }
    void SetPosition(int position);
    int AccessiblePercent() const override { return max_ > 0 ? position_ * 100 / max_ : 0; }
    base::Status CreateHandle(HWND parent) override;

private:
    int max_ = 100;  // the library's default
    int position_ = 0;
};

}  // namespace vcl
