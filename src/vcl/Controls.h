#pragma once

#include "vcl/Classes.h"
#include "vcl/Host.h"
#include "vcl/Layout.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace vcl {

enum class TCursor { Default, HandPoint };

// A control of a form (its host): its place, visibility, docking, cursor and click.
// Graphic controls are painted by the form on its own surface; windowed ones
// (IsWindowed) have a window of their own, made when the form's is.
class TControl : public TComponent {
public:
    explicit TControl(TControlHost& host);

    const Rect& BoundsRect() const { return bounds_; }
    void SetBoundsRect(const Rect& bounds);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    Align GetAlign() const { return align_; }
    TCursor Cursor() const { return cursor_; }

    TNotifyEvent OnClick;
    // What the event method fails with goes to the form's error display.
    void Click();
    // Shown and with a click: what the keyboard and a screen reader can press.
    bool Clickable() const { return visible_ && OnClick; }

    // The focus rectangle, drawn while the form's keyboard focus is on the
    // control and its focus cues are shown.
    bool FocusCue() const { return focusCue_; }
    void SetFocusCue(bool shown);
    // What a screen reader is told: the text shown, and a progress bar's share.
    virtual Text AccessibleName() const { return Text(); }
    virtual int AccessiblePercent() const { return -1; }  // -1: no such value

    base::Status ReadProperty(const Property& property) override;

    virtual bool IsWindowed() const { return false; }
    virtual base::Status CreateHandle(HWND /*parent*/) { return {}; }
    virtual void Paint(HDC /*dc*/) {}

protected:
    virtual void VisibleChanged();
    virtual void BoundsChanged();
    virtual void FocusCueChanged() { Invalidate(); }
    void Invalidate();
    TControlHost& Host() const { return host_; }

private:
    void SetBound(int index, int value);  // Left, Top, Width or Height

    TControlHost& host_;
    Rect bounds_;
    bool visible_ = true;
    bool focusCue_ = false;
    Align align_ = Align::None;
    TCursor cursor_ = TCursor::Default;
};

// A control with a window of its own, child of the form's.
class TWinControl : public TControl {
public:
    using TControl::TControl;

    bool IsWindowed() const override { return true; }
    HWND Handle() const { return handle_.get(); }
    base::Status ReadProperty(const Property& property) override;

    TErrorHandler& ErrorHandler() const { return Host().ErrorHandler(); }

protected:
    void VisibleChanged() override;
    void BoundsChanged() override;
    void FocusCueChanged() override;
    // Makes the control's window, child of parent, at its place; target is
    // the object a routed window procedure forwards to. Fails when the
    // window cannot be made.
    base::Status CreateChild(HWND parent, const wchar_t* className, const Text& text,
                             void* target = nullptr);

private:
    win::UniqueWindow handle_;
};

}  // namespace vcl
