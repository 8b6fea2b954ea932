#include "app/TSUninstaller.h"

#include <optional>
#include <vector>

#include "base/Error.h"
#include "uninstall/Texts.h"
#include "vcl/Dialogs.h"
#include "vcl/Fonts.h"
#include "adapters/RegistryEntry.h"

TTessarine* Tessarine = nullptr;

namespace {

using uninstall::Screen;

template <typename T>
base::Status Bind(T*& field, vcl::TComponent& component) {
    field = vcl::ComponentAs<T>(component);
    if (!field) return base::Error(u"Form description: a control of the wrong class");
    return {};
}

// The form's fields by name: how to bind each, and whether it is bound.
struct Field {
    const char* name;
    base::Status (*bind)(TTessarine& form, vcl::TComponent& component);
    bool (*bound)(const TTessarine& form);
};

template <auto Member>
constexpr Field FieldOf(const char* name) {
    return {name, [](TTessarine& form, vcl::TComponent& c) { return Bind(form.*Member, c); },
            [](const TTessarine& form) { return form.*Member != nullptr; }};
}

constexpr Field kFields[] = {
    FieldOf<&TTessarine::Background>("Background"),
    FieldOf<&TTessarine::Logo>("Logo"),
    FieldOf<&TTessarine::Image1>("Image1"),
    FieldOf<&TTessarine::Label1>("Label1"),
    FieldOf<&TTessarine::Image2>("Image2"),
    FieldOf<&TTessarine::Label2>("Label2"),
    FieldOf<&TTessarine::Panel1>("Panel1"),
    FieldOf<&TTessarine::Label3>("Label3"),
    FieldOf<&TTessarine::Label4>("Label4"),
    FieldOf<&TTessarine::ProgressBar1>("ProgressBar1"),
    FieldOf<&TTessarine::Timer1>("Timer1"),
    FieldOf<&TTessarine::tsLink>("tsLink"),
};

base::Error FieldError(const char* what, const std::string& name) {
    const std::string message = std::string("Form description: ") + what + " " + name;
    return base::Error(Text(message.begin(), message.end()));
}

// Every field has its control: a renamed object leaves none unset.
base::Status CheckBound(const TTessarine& form) {
    for (const Field& field : kFields) {
        if (!field.bound(form)) return FieldError("no object for the field", field.name);
    }
    return {};
}

template <auto Member>
vcl::TControl& ControlOf(TTessarine& form) {
    return *(form.*Member);
}

template <auto Member>
void CaptionOf(TTessarine& form, const Text& caption) {
    (form.*Member)->SetCaption(caption);
}

// What a screen sets on one control: shown or hidden, a caption, or the
// progress bar's position.
struct ScreenSetting {
    Screen screen;
    vcl::TControl& (*control)(TTessarine& form);
    std::optional<bool> visible;
    const Text* caption = nullptr;
    void (*setCaption)(TTessarine& form, const Text& caption) = nullptr;
    std::optional<int> position = std::nullopt;
};

template <auto Member>
constexpr ScreenSetting Show(Screen screen) {
    return {screen, &ControlOf<Member>, true};
}

template <auto Member>
constexpr ScreenSetting Hide(Screen screen) {
    return {screen, &ControlOf<Member>, false};
}

template <auto Member>
constexpr ScreenSetting ShowWith(Screen screen, const Text& caption) {
    return {screen, &ControlOf<Member>, true, &caption, &CaptionOf<Member>};
}

constexpr ScreenSetting Position(Screen screen, int position) {
    return {screen,  &ControlOf<&TTessarine::ProgressBar1>, std::nullopt, nullptr, nullptr,
            position};
}

using T = TTessarine;

// Each screen's controls. A control that a screen does not name keeps what it
// shows; the pictures Background, Logo and Image2 stay throughout.
constexpr ScreenSetting kScreens[] = {
    // As the form description has it, also after an attempt that had got as
    // far as the full bar without its heading. The texts never changed: no
    // welcome screen follows the completion screen.
    Show<&T::Panel1>(Screen::Welcome),
    Show<&T::Label1>(Screen::Welcome),
    Show<&T::Image1>(Screen::Welcome),
    Show<&T::Label2>(Screen::Welcome),
    Hide<&T::ProgressBar1>(Screen::Welcome),
    Position(Screen::Welcome, 0),
    Show<&T::Label3>(Screen::Welcome),
    Show<&T::Label4>(Screen::Welcome),

    // It follows the welcome screen or a failed attempt: the heading is up.
    Hide<&T::Panel1>(Screen::Working),
    Hide<&T::Label1>(Screen::Working),
    Hide<&T::Image1>(Screen::Working),
    Show<&T::ProgressBar1>(Screen::Working),
    Hide<&T::Label3>(Screen::Working),
    Hide<&T::Label4>(Screen::Working),

    Position(Screen::Removed, uninstall::kProgressFull),
    Hide<&T::Label2>(Screen::Removed),

    // It follows the removed screen, or comes first when only the final
    // clean-up is left: what the working screens hide is hidden here too.
    Hide<&T::Label1>(Screen::Completion),
    Hide<&T::Image1>(Screen::Completion),
    Hide<&T::Label2>(Screen::Completion),
    ShowWith<&T::Label3>(Screen::Completion, uninstall::kCompletedCaption),
    ShowWith<&T::Label4>(Screen::Completion, uninstall::kThanksCaption),
    Show<&T::tsLink>(Screen::Completion),
    Hide<&T::ProgressBar1>(Screen::Completion),
    ShowWith<&T::Panel1>(Screen::Completion, uninstall::kCloseCaption),
};

// What a screen reader lists, in reading order: the texts, the progress bar,
// then what can be pressed. Image1 is the close label's plate, the rest are
// pictures of the background.
std::vector<vcl::TAccessibleItem> AccessibleItems(TTessarine& form) {
    using Role = vcl::TAccessibleRole;
    return {{form.Label2, Role::StaticText},        {form.Label3, Role::StaticText},
            {form.Label4, Role::StaticText},        {form.tsLink, Role::Link},
            {form.ProgressBar1, Role::ProgressBar}, {form.Panel1, Role::PushButton},
            {form.Label1, Role::PushButton}};
}

}  // namespace

void TTessarineWindow::ShowScreen(Screen screen) {
    for (const ScreenSetting& setting : kScreens) {
        if (setting.screen != screen) continue;
        if (setting.caption) setting.setCaption(form_, *setting.caption);
        if (setting.visible) setting.control(form_).SetVisible(*setting.visible);
        if (setting.position) form_.ProgressBar1->SetPosition(*setting.position);
    }
    // The timer asks for the completion screen at every tick: only a screen
    // that appears moves the focus and holds the keys down back.
    if (shown_ != screen) form_.ScreenChanged();
    shown_ = screen;
}

base::Status TTessarineWindow::EnableTimer() { return form_.Timer1->SetEnabled(true); }

void TTessarineWindow::ShowMessage(const Text& message) { vcl::ShowMessage(message); }

void TTessarineWindow::ShowError(const base::Error& error) {
    form_.ErrorHandler().HandleError(error);
}

void TTessarineWindow::Close() { form_.Close(); }

uninstall::WindowHandle TTessarineWindow::Handle() {
    return reinterpret_cast<uninstall::WindowHandle>(form_.Handle());
}

TTessarine::TTessarine(vcl::TComponent* Owner)
    : TForm(Owner), flow_(window_, adapters::MakeRegistryFactory(), actions_) {}

base::Status TTessarine::Construct() {
    TSU_TRY(ReadForm(u"TTessarine"));
    if (auto built = ConstructControls(); !built) {
        DestroyControls();
        return built;
    }
    return {};
}

base::Status TTessarine::ConstructControls() {
    TSU_TRY(CheckBound(*this));
    ProgressBar1->SetMax(uninstall::kProgressFull);
    SetKeyboard({Panel1, Label1, tsLink}, Label1);
    SetAccessibleItems(AccessibleItems(*this));
    TSU_TRY(vcl::AddFontFromResource(u"font"));
    // A clean-up still to do may open the completion screen at once.
    flow_.Start();
    return {};
}

base::Status TTessarine::BindField(const std::string& name, vcl::TComponent& component) {
    for (const Field& field : kFields) {
        if (name == field.name) return field.bind(*this, component);
    }
    return FieldError("no field for the object", name);
}

base::Result<vcl::TNotifyEvent> TTessarine::MethodAddress(const std::string& name) {
    using Method = base::Status (TTessarine::*)(vcl::TObject*);
    static const std::pair<const char*, Method> methods[] = {
        {"Panel1Click", &TTessarine::Panel1Click},
        {"Label1Click", &TTessarine::Label1Click},
        {"Timer1Timer", &TTessarine::Timer1Timer},
        {"tsLinkClick", &TTessarine::tsLinkClick},
    };
    for (const auto& [methodName, method] : methods) {
        if (name == methodName) {
            return vcl::TNotifyEvent(
                [this, method](vcl::TObject* sender) { return (this->*method)(sender); });
        }
    }
    return TForm::MethodAddress(name);
}

// The flow shows its own failures, at the point where they end an attempt.
base::Status TTessarine::Panel1Click(vcl::TObject*) {
    flow_.Panel1Click();
    return {};
}

base::Status TTessarine::Label1Click(vcl::TObject*) {
    Close();
    return {};
}

base::Status TTessarine::Timer1Timer(vcl::TObject*) {
    flow_.Timer1Timer();
    return {};
}

base::Status TTessarine::tsLinkClick(vcl::TObject*) {
    actions_.OpenCommunityPage(reinterpret_cast<uninstall::WindowHandle>(Handle()));
    return {};
}
