#pragma once

#include <string>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "win/Handles.h"

namespace vcl {

// A top-level window built from a stored form description. The derived
// class reads its description in its constructor (ReadForm), binding the
// controls to its members (BindField) and their events to its methods
// (MethodAddress) by name; the window itself is made at the end of
// construction (AfterConstruction).
class TForm : public TComponent {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    HWND Handle() const { return handle_.get(); }

    // Tells the application to end; returns at once.
    void Close();

    // Shows the window if the description marks it visible.
    virtual void AfterConstruction();

    // Docking, after a docked control was shown or hidden.
    void Realign();
    void InvalidateArea(const Rect& area);

    virtual TNotifyEvent MethodAddress(const std::string& name);

    // A file stored with the description (a picture); only while it is read.
    std::string_view FormFile(const std::string& name) const;

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Reads the data resource of that name from the executable, creates its
    // controls in order and applies the settings. Raises EResNotFound when
    // the resource is missing.
    void ReadForm(const Text& resourceName);
    virtual void BindField(const std::string& name, TComponent& component);
    // Destroys every control (a failed construction).
    void DestroyControls();

private:
    void ReadFormProperty(const Property& property);
    void CreateControl(const FormObject& object);
    void CreateWindowHandle();
    void Paint();
    TControl* GraphicControlAt(Point point) const;
    void MouseDown(Point point);
    void MouseUp(Point point);
    bool SetCursorAt(Point point) const;

    win::UniqueWindow handle_;
    BackBuffer back_;
    std::vector<TControl*> controls_;  // in creation (stacking) order
    TControl* pressed_ = nullptr;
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
