#include "vcl/Form.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string_view>

#include "base/Reports.h"
#include "base/ScopeExit.h"
#include "vcl/Image.h"
#include "vcl/Label.h"
#include "vcl/Panel.h"
#include "vcl/ProgressBar.h"
#include "vcl/Timer.h"
#include "vcl/Window.h"
#include "win/ResourceStream.h"

namespace vcl {
namespace {

constexpr UINT kDpiChanged = 0x02E0;  // WM_DPICHANGED, Windows 8.1 and later
constexpr UINT kPress = WM_APP + 1;   // lParam: the item to press

// A class a form description may name: how to make one, and whether it is a control.
struct Class {
    std::string_view name;
    TComponent* (*make)(TControlHost& host);
    bool control;
};

template <typename T>
constexpr Class ClassOf() {
    return {T::kClassName, [](TControlHost& host) -> TComponent* { return new T(host); },
            std::is_base_of_v<TControl, T>};
}

constexpr Class kClasses[] = {
    ClassOf<TImage>(),       ClassOf<TLabel>(), ClassOf<TPanel>(),
    ClassOf<TProgressBar>(), ClassOf<TTimer>(),
};

// Drops what it is handed: a form with no application shows no errors.
class TDroppedErrors final : public TErrorHandler {
public:
    void HandleError(const base::Error&) override {}
};

}  // namespace

TForm::TForm(TComponent* owner) : TControlHost(owner) {}

TForm::~TForm() { DestroyHandle(); }

void TForm::DestroyHandle() {
    accessible_.Detach();
    DestroyControls();
    handle_.reset();
}

void TForm::Close() {
    if (application_.terminate) application_.terminate();
}

TErrorHandler& TForm::ErrorHandler() {
    static TDroppedErrors dropped;
    return application_.errors ? *application_.errors : dropped;
}

// The description is read three times: the whole text is checked first, so
// that a malformed one fails before anything is made; then the form's own
// properties are applied; then the controls are made in order.
class TForm::Reader final : public FormReader {
public:
    explicit Reader(TForm& form) : form_(form) {}

    base::Status ReadAll(std::string_view text) {
        for (const Round round : {Round::Check, Round::Form, Round::Controls}) {
            round_ = round;
            controls_ = 0;
            TSU_TRY(ReadFormText(text, *this));
        }
        return {};
    }

private:
    enum class Round { Check, Form, Controls };

    base::Status Begin(std::string_view name, std::string_view className, int line) override {
        ++depth_;
        if (depth_ == 1 && round_ == Round::Form) form_.SetName(std::string(name));
        if (depth_ == 2) ++controls_;
        if (depth_ == 3 && nested_ == 0) nested_ = controls_;
        if (depth_ != 2 || round_ != Round::Controls) return {};
        if (controls_ == nested_) return FormError(line, "controls hold no controls");
        const auto known = std::find_if(std::begin(kClasses), std::end(kClasses),
                                        [&](const auto& c) { return className == c.name; });
        if (known == std::end(kClasses)) return FormError(line, "unknown class ", className);
        component_ = &form_.Adopt(std::unique_ptr<TComponent>(known->make(form_)));
        control_ = known->control ? static_cast<TControl*>(component_) : nullptr;
        component_->SetName(std::string(name));
        return {};
    }

    base::Status Read(const Property& property) override {
        if (depth_ == 1 && round_ == Round::Form) return form_.ReadFormProperty(property);
        if (depth_ == 2 && round_ == Round::Controls) return component_->ReadProperty(property);
        return {};
    }

    base::Status End() override {
        if (depth_-- != 2 || round_ != Round::Controls) return {};
        if (control_) form_.controls_.push_back(control_);
        return form_.BindField(component_->Name(), *component_);
    }

    TForm& form_;
    Round round_ = Round::Check;
    int depth_ = 0;
    int controls_ = 0;                 // the controls begun in this round
    int nested_ = 0;                   // the first control that holds an object, from 1; 0 for none
    TComponent* component_ = nullptr;  // the control begun last, or the timer
    TControl* control_ = nullptr;      // the same when it is a control
};

base::Status TForm::ReadForm(const Text& resourceName) {
    TSU_ASSIGN(const auto stream,
               win::TResourceStream::Open(GetModuleHandleW(nullptr), resourceName, RT_RCDATA));
    TSU_ASSIGN(
        const FormPackage package,
        UnpackForm(std::string_view(static_cast<const char*>(stream.Memory()), stream.Size())));
    reading_ = &package;
    const ScopeExit done([this] { reading_ = nullptr; });
    return Reader(*this).ReadAll(package.text);
}

base::Result<std::string_view> TForm::FormFile(const std::string& name) const {
    if (!reading_) return base::Error(u"Form description: files are read with it only");
    return reading_->File(name);
}

base::Status TForm::ReadFormProperty(const Property& property) {
    TSU_ASSIGN(const bool looks, look_.ReadProperty(property));
    if (looks) return {};
    switch (IndexIn(property.name,
                    "BorderStyle\0ClientWidth\0ClientHeight\0Position\0Scaled\0"
                    "OldCreateOrder\0PixelsPerInch\0Icon\0Visible\0")) {
        case 0:
            TSU_TRY(ExpectIdent(property, "bsNone"));
            borderless_ = true;
            return {};
        case 1:
            return ReadInt(property, clientWidth_);
        case 2:
            return ReadInt(property, clientHeight_);
        case 3:
            return ReadChoice(property, "poDesigned\0poScreenCenter\0", centred_);
        case 4:
        case 5:
            // Never scaled: the window keeps its pixel sizes at any display scaling.
            return ExpectFalse(property);
        case 6: {
            int pixelsPerInch = 0;
            return ReadInt(property, pixelsPerInch);
        }
        case 7: {
            TSU_ASSIGN(iconName_, TextValue(property));
            return {};
        }
        case 8:
            return ReadBool(property, visible_);
    }
    return UnknownProperty(property);
}

base::Status TForm::BindField(const std::string&, TComponent&) { return {}; }

base::Result<TNotifyEvent> TForm::MethodAddress(const std::string& name) {
    return base::Error(Widen(u"Method ", name, u" not found"));
}

void TForm::DestroyControls() {
    clicks_.Cancel();
    tabOrder_.clear();
    cancel_ = focused_ = nullptr;
    accessibleItems_.clear();
    controls_.clear();
    DestroyComponents();
}

base::Status TForm::AfterConstruction() {
    if (visible_ && !handle_) return CreateWindowHandle();
    return {};
}

base::Status TForm::CreateWindowHandle() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const HICON icon = iconName_.empty()
                           ? nullptr
                           : static_cast<HICON>(LoadImageW(instance, win::W(iconName_), IMAGE_ICON,
                                                           0, 0, LR_DEFAULTSIZE | LR_SHARED));
    // The class's icon is the window's, big and small, from its creation on;
    // WM_SETICON would only have the system convert the same icon again.
    TSU_TRY(RegisterWindowClass(kFormClass, RoutedWindowProc<TForm>, CS_DBLCLKS, nullptr, icon));
    const DWORD style = (borderless_ ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_CLIPCHILDREN;
    // No owner window; with MainFormOnTaskBar the form itself has the taskbar
    // button, although it is a pop-up.
    const DWORD exStyle = application_.onTaskBar ? WS_EX_APPWINDOW : 0;
    RECT frame{0, 0, clientWidth_, clientHeight_};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    handle_.reset(CreateWindowExW(exStyle, kFormClass, win::W(look_.caption), style, 0, 0, width,
                                  height, nullptr, nullptr, instance, this));
    if (!handle_) return base::reports::WindowNotCreated();

    // Focus cues hidden until a key is pressed: a mouse user never sees them.
    // (Not by the keyboard-cues setting, which a new Wine prefix has on.)
    ChangeFocusCues(UIS_SET);
    if (centred_) CentreInWorkArea(Handle(), Handle());
    Realign();
    for (TControl* control : controls_) {
        if (!control->IsWindowed()) continue;
        TSU_TRY(control->CreateHandle(Handle()));
        // Later controls lie above earlier ones.
        SetWindowPos(static_cast<TWinControl*>(control)->Handle(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // Shown without ShowWindow, whose first call would take the starter's
    // show state: Run applies that one.
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
    UpdateWindow(Handle());
    // The first screen is told once the window shows: a reader hears the
    // focused item, as after any later change of the focus.
    accessible_.FocusChanged(*this);
    return {};
}

void TForm::Realign() {
    std::vector<LayoutItem> items(controls_.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TControl& control = *controls_[i];
        items[i] = {control.GetAlign(), control.Visible(), control.BoundsRect()};
    }
    AlignItems({0, 0, clientWidth_, clientHeight_}, items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].align != Align::None && items[i].visible) {
            controls_[i]->SetBoundsRect(items[i].bounds);
        }
    }
}

void TForm::InvalidateArea(const Rect& area) {
    if (!handle_) return;
    const RECT rect{area.left, area.top, area.right, area.bottom};
    InvalidateRect(Handle(), &rect, FALSE);
}

void TForm::Paint() {
    PaintWindow(Handle(), back_, this,
                [](void* form, HDC dc, const RECT& client, const RECT& area) {
                    static_cast<TForm*>(form)->PaintArea(dc, client, area);
                });
}

void TForm::PaintArea(HDC dc, const RECT& client, const RECT& area) {
    Fill(dc, client, look_.color.Resolve());
    SetBkMode(dc, TRANSPARENT);
    for (TControl* control : controls_) {
        if (control->IsWindowed() || !control->Visible()) continue;
        const Rect& r = control->BoundsRect();
        if (r.right <= area.left || r.left >= area.right || r.bottom <= area.top ||
            r.top >= area.bottom) {
            continue;  // nothing of it is damaged
        }
        const SavedDC saved(dc);
        IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
        control->Paint(dc);
    }
}

TControl* TForm::GraphicControlAt(Point point) const {
    std::vector<HitItem> items(controls_.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TControl& control = *controls_[i];
        items[i] = {control.BoundsRect(), !control.IsWindowed() && control.Visible()};
    }
    const auto index = TopmostAt(items, point);
    return index ? controls_[*index] : nullptr;
}

bool TForm::SetCursorAt(Point point) const {
    const TControl* control = GraphicControlAt(point);
    const bool hand = control && control->Cursor() == TCursor::HandPoint;
    SetCursor(LoadCursorW(nullptr, hand ? IDC_HAND : IDC_ARROW));
    return true;
}

void TForm::SetKeyboard(std::vector<TControl*> tabOrder, TControl* cancel) {
    tabOrder_ = std::move(tabOrder);
    cancel_ = cancel;
    focused_ = nullptr;
    UpdateFocusCues();
}

void TForm::SetAccessibleItems(std::vector<TAccessibleItem> items) {
    accessibleItems_ = std::move(items);
}

void TForm::ScreenChanged() {
    keys_.HoldDownKeys();
    focused_ = nullptr;
    UpdateFocusCues();
    if (handle_) accessible_.ScreenChanged(*this);
}

TControl* TForm::Focused() const {
    if (focused_ && focused_->Clickable()) return focused_;
    for (TControl* item : tabOrder_) {
        if (item->Clickable()) return item;
    }
    return nullptr;
}

void TForm::SetFocused(TControl* item) {
    focused_ = item;
    UpdateFocusCues();
    if (handle_ && GetFocus() == Handle()) accessible_.FocusChanged(*this);
}

// To the next clickable item of the tab order, or the one before, round the end.
void TForm::MoveFocus(bool back) {
    TControl* const focused = Focused();
    if (!focused) return;
    const std::size_t count = tabOrder_.size();
    std::size_t at = static_cast<std::size_t>(
        std::find(tabOrder_.begin(), tabOrder_.end(), focused) - tabOrder_.begin());
    do {
        at = (at + (back ? count - 1 : 1)) % count;
    } while (!tabOrder_[at]->Clickable());
    SetFocused(tabOrder_[at]);
}

// The system's message, which tells the window and its children; the window
// keeps its own state too, as the system may not pass it down to itself.
void TForm::ChangeFocusCues(WORD action) {
    focusCuesHidden_ = action == UIS_SET;
    SendMessageW(Handle(), WM_CHANGEUISTATE, MAKEWPARAM(action, UISF_HIDEFOCUS), 0);
    UpdateFocusCues();
}

void TForm::UpdateFocusCues() {
    const bool shown = handle_ && GetFocus() == Handle() && !focusCuesHidden_;
    TControl* focused = Focused();
    for (TControl* item : tabOrder_) item->SetFocusCue(shown && item == focused);
}

// Tab moves the focus and shows the focus cues; Enter, Space and Esc press.
// The message box, while it is up, has the keyboard: this window is disabled.
bool TForm::KeyDown(WPARAM key, LPARAM flags) {
    if (key != VK_TAB && key != VK_RETURN && key != VK_SPACE && key != VK_ESCAPE) return false;
    if (!keys_.MayAct(key, flags)) return true;
    if (key == VK_TAB) {
        ChangeFocusCues(UIS_CLEAR);
        MoveFocus((GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return true;
    }
    TControl* target = key == VK_ESCAPE ? cancel_ : Focused();
    if (target && target->Clickable()) target->Click();
    return true;
}

std::vector<TAccessibleItem> TForm::ShownItems() const {
    std::vector<TAccessibleItem> shown = accessibleItems_;
    std::erase_if(shown, [](const TAccessibleItem& item) { return !item.control->Visible(); });
    return shown;
}

TControl* TForm::FocusedItem() const {
    return handle_ && GetFocus() == Handle() ? Focused() : nullptr;
}

void TForm::FocusItem(TControl* item) {
    if (std::find(tabOrder_.begin(), tabOrder_.end(), item) == tabOrder_.end()) return;
    if (item->Clickable()) SetFocused(item);
}

void TForm::PressLater(TControl* item) {
    if (handle_) PostMessageW(Handle(), kPress, 0, reinterpret_cast<LPARAM>(item));
}

LRESULT TForm::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto at = [this](Point point) { return GraphicControlAt(point); };
    if (clicks_.HandleMessage(window, message, lParam, at, [](TControl* c) { c->Click(); })) {
        return 0;
    }
    switch (message) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == window && LOWORD(lParam) == HTCLIENT) {
                POINT cursor{};
                GetCursorPos(&cursor);
                ScreenToClient(window, &cursor);
                return SetCursorAt({cursor.x, cursor.y});
            }
            break;
        case WM_CLOSE:
            Close();
            return 0;
        case WM_KEYDOWN:
            if (KeyDown(wParam, lParam)) return 0;
            break;
        case WM_KEYUP:
            keys_.Released(wParam);
            break;
        case WM_SETFOCUS:
            keys_.ForgetReleased();
            UpdateFocusCues();
            return 0;
        case WM_KILLFOCUS:
            UpdateFocusCues();
            return 0;
        case WM_UPDATEUISTATE:
            if (HIWORD(wParam) & UISF_HIDEFOCUS) {
                if (LOWORD(wParam) == UIS_SET) focusCuesHidden_ = true;
                if (LOWORD(wParam) == UIS_CLEAR) focusCuesHidden_ = false;
                UpdateFocusCues();
            }
            break;
        case WM_GETOBJECT:
            if (const LRESULT answer = accessible_.Answer(*this, wParam, lParam)) return answer;
            break;
        case kPress: {
            // Still one of the items, and still clickable, as with the mouse.
            auto* item = reinterpret_cast<TControl*>(lParam);
            const auto known = std::find_if(
                accessibleItems_.begin(), accessibleItems_.end(),
                [item](const TAccessibleItem& entry) { return entry.control == item; });
            if (known != accessibleItems_.end() && IsWindowEnabled(window) && item->Clickable()) {
                item->Click();
            }
            return 0;
        }
        case kDpiChanged:
            return 0;  // never scaled
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace vcl
