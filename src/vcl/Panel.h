#pragma once

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/Window.h"

namespace vcl {

// A flat window of its own filled with its colour, the caption centred on
// one line. A click is a left press and release over it.
class TPanel : public TWinControl {
public:
    static constexpr std::string_view kClassName = "TPanel";
    std::string_view ClassName() const override { return kClassName; }

    using TWinControl::TWinControl;

    void SetCaption(const Text& caption);
    Text AccessibleName() const override { return look_.caption; }
    base::Status ReadProperty(const Property& property) override;
    base::Status CreateHandle(HWND parent) override;

private:
    // The window's messages, reached through its routed procedure only.
    template <typename T>
    friend LRESULT CALLBACK RoutedWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void Paint(HDC dc, const RECT& client);

    TextLook look_;
    BackBuffer back_;
    ClickTracker<bool> clicks_;
};

}  // namespace vcl
