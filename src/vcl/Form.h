#pragma once

#include <string>
#include <vector>

#include "vcl/Accessible.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "vcl/Host.h"
#include "vcl/Window.h"
#include "win/Handles.h"

namespace vcl {

// The window class of every form.
inline constexpr wchar_t kFormClass[] = L"TSU.Form";

// A top-level window built from a stored form description. The derived
// class reads its description in its constructor (ReadForm), binding the
// controls to its members (BindField) and their events to its methods
// (MethodAddress) by name; the window itself is made at the end of
// construction (AfterConstruction).
class TForm : public TControlHost, public TAccessibleSource {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    HWND Handle() const override { return handle_.get(); }

    // What the application tells a form before its window is made.
    struct ApplicationLink {
        TErrorHandler* errors = nullptr;  // none: errors are dropped
        void (*terminate)() = nullptr;    // the main form's: ends the application
        bool onTaskBar = false;           // a taskbar button of its own
    };
    void LinkApplication(ApplicationLink link) { application_ = link; }

    // Tells the application to end when this is its main form; returns at once.
    void Close();
    // The window and its controls go now; the form object stays until its
    // owner ends.
    void DestroyHandle();

    // Keyboard use: Tab and Shift+Tab move the focus among the clickable
    // items of tabOrder, the first of which has it on every new screen;
    // Enter and Space press the focused one, Esc presses cancel.
    void SetKeyboard(std::vector<TControl*> tabOrder, TControl* cancel);
    // What a screen reader lists, in that order; hidden items are left out.
    void SetAccessibleItems(std::vector<TAccessibleItem> items);
    // A new screen: the focus on the first item again, the keys down now held
    // back until they are released, a screen reader told.
    void ScreenChanged();

    // The screen reader's view: the items shown, the focused one (null when
    // none or the window has no keyboard focus), and the press of one, made
    // once the message being handled is done.
    std::vector<TAccessibleItem> ShownItems() const override;
    TControl* FocusedItem() const override;
    void FocusItem(TControl* item) override;
    void PressLater(TControl* item) override;

    // The construction's failing part, run once the form object exists:
    // reading the description and whatever the derived class adds.
    virtual base::Status Construct() { return {}; }
    // Shows the window if the description marks it visible.
    virtual base::Status AfterConstruction();

    void Realign() override;
    void InvalidateArea(const Rect& area) override;
    base::Result<TNotifyEvent> MethodAddress(const std::string& name) override;
    base::Result<std::string_view> FormFile(const std::string& name) const override;
    TErrorHandler& ErrorHandler() override;

protected:
    // Reads the data resource of that name from the executable, creates its
    // controls in order and applies the settings. Fails with "Resource <name>
    // not found" when the resource is missing.
    base::Status ReadForm(const Text& resourceName);
    virtual base::Status BindField(const std::string& name, TComponent& component);
    // Destroys every control (a failed construction).
    void DestroyControls();

private:
    // The window's messages, reached through its routed procedure only.
    template <typename T>
    friend LRESULT CALLBACK RoutedWindowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    class Reader;  // the description's reading, in Form.cpp
    base::Status ReadFormProperty(const Property& property);
    base::Status CreateWindowHandle();
    void Paint();
    void PaintArea(HDC dc, const RECT& client, const RECT& area);  // one band of the buffer
    TControl* GraphicControlAt(Point point) const;
    bool SetCursorAt(Point point) const;
    // Keyboard use.
    bool KeyDown(WPARAM key, LPARAM flags);
    TControl* Focused() const;  // the focused item, or null when none is clickable
    void MoveFocus(bool back);
    void SetFocused(TControl* item);
    void ChangeFocusCues(WORD action);  // UIS_SET hides them, UIS_CLEAR shows them
    void UpdateFocusCues();

    win::UniqueWindow handle_;
    BackBuffer back_;
    std::vector<TControl*> controls_;  // in creation (stacking) order
    ClickTracker<TControl*> clicks_;
    KeyGate keys_;
    std::vector<TControl*> tabOrder_;
    TControl* cancel_ = nullptr;
    TControl* focused_ = nullptr;
    bool focusCuesHidden_ = true;
    std::vector<TAccessibleItem> accessibleItems_;
    TAccessibleClient accessible_;
    ApplicationLink application_;
    const FormPackage* reading_ = nullptr;
    Text iconName_;
    TextLook look_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    bool visible_ = false;
    bool centred_ = false;
    bool borderless_ = false;
};

}  // namespace vcl
