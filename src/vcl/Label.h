#pragma once

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vcl {

// A text painted on the form: fixed size, clipped at its edges, tabs
// expanded, no accelerator prefixes.
class TLabel : public TControl {
public:
    static constexpr std::string_view kClassName = "TLabel";
    std::string_view ClassName() const override { return kClassName; }

    explicit TLabel(TControlHost& host);

    void SetCaption(const Text& caption);
    // The caption without the spaces that place it.
    Text AccessibleName() const override;
    base::Status ReadProperty(const Property& property) override;
    void Paint(HDC dc) override;

private:
    TextLook look_;
    bool transparent_;
    bool wordWrap_ = false;
    bool centredVertically_ = false;
};

}  // namespace vcl
