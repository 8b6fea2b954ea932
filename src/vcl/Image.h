#pragma once

#include "vcl/Controls.h"
#include "vcl/Picture.h"

namespace vcl {

// A PNG picture painted on the form at its own size, at the control's
// top-left corner or centred in it.
class TImage : public TControl {
public:
    static constexpr std::string_view kClassName = "TImage";
    std::string_view ClassName() const override { return kClassName; }

    using TControl::TControl;

    base::Status ReadProperty(const Property& property) override;
    void Paint(HDC dc) override;

private:
    TPicture picture_;
    bool center_ = false;
};

}  // namespace vcl
