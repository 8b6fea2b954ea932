#include "TSUninstaller.h"

#include "base/Exceptions.h"
#include "uninstall/Texts.h"
#include "vcl/Dialogs.h"
#include "vcl/Fonts.h"
#include "win32/RegistryEntry.h"

TTessarine* Tessarine = nullptr;

namespace {

using uninstall::Control;

template <typename T>
void Bind(T*& field, vcl::TComponent& component) {
    field = dynamic_cast<T*>(&component);
    if (!field) base::Raise(u"Form description: a control of the wrong class");
}

// The form's fields by name: how to bind each, and whether it is bound.
struct Field {
    const char* name;
    void (*bind)(TTessarine& form, vcl::TComponent& component);
    bool (*bound)(const TTessarine& form);
};

template <auto Member>
constexpr Field FieldOf(const char* name) {
    return {name, [](TTessarine& form, vcl::TComponent& c) { Bind(form.*Member, c); },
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

[[noreturn]] void FieldError(const char* what, const std::string& name) {
    const std::string message = std::string("Form description: ") + what + " " + name;
    throw base::Exception(Text(message.begin(), message.end()));
}

// Every field has its control: a renamed object leaves none unset.
void CheckBound(const TTessarine& form) {
    for (const Field& field : kFields) {
        if (!field.bound(form)) FieldError("no object for the field", field.name);
    }
}

}  // namespace

void TTessarineWindow::SetVisible(Control control, bool visible) {
    Find(control).SetVisible(visible);
}

void TTessarineWindow::SetCaption(Control control, const Text& caption) {
    if (control == Control::Panel1) {
        form_.Panel1->SetCaption(caption);
    } else if (auto* label = dynamic_cast<vcl::TLabel*>(&Find(control))) {
        label->SetCaption(caption);
    }
}

void TTessarineWindow::SetProgressPosition(int position) {
    form_.ProgressBar1->SetPosition(position);
}

void TTessarineWindow::EnableTimer() { form_.Timer1->SetEnabled(true); }

void TTessarineWindow::ShowMessage(const Text& message) { vcl::ShowMessage(message); }

void TTessarineWindow::ShowError(std::exception_ptr error) {
    form_.ExceptionHandler().HandleException(std::move(error));
}

void TTessarineWindow::Close() { form_.Close(); }

uninstall::WindowHandle TTessarineWindow::Handle() {
    return reinterpret_cast<uninstall::WindowHandle>(form_.Handle());
}

vcl::TControl& TTessarineWindow::Find(Control control) {
    switch (control) {
        case Control::Panel1:
            return *form_.Panel1;
        case Control::Label1:
            return *form_.Label1;
        case Control::Image1:
            return *form_.Image1;
        case Control::Label2:
            return *form_.Label2;
        case Control::Label3:
            return *form_.Label3;
        case Control::Label4:
            return *form_.Label4;
        case Control::ProgressBar1:
            return *form_.ProgressBar1;
        case Control::tsLink:
            return *form_.tsLink;
    }
    base::Raise(u"Unknown control");
}

TTessarine::TTessarine(vcl::TComponent* Owner)
    : TForm(Owner), flow_(window_, win32::MakeRegistryFactory(), actions_) {
    ReadForm(u"TTessarine");
    try {
        CheckBound(*this);
        ProgressBar1->SetMax(uninstall::kProgressFull);
        vcl::AddFontFromResource(u"font");
    } catch (...) {
        DestroyControls();
        throw;
    }
}

void TTessarine::BindField(const std::string& name, vcl::TComponent& component) {
    for (const Field& field : kFields) {
        if (name == field.name) return field.bind(*this, component);
    }
    FieldError("no field for the object", name);
}

vcl::TNotifyEvent TTessarine::MethodAddress(const std::string& name) {
    using Method = void (TTessarine::*)(vcl::TObject*);
    static const std::pair<const char*, Method> methods[] = {
        {"Panel1Click", &TTessarine::Panel1Click},
        {"Label1Click", &TTessarine::Label1Click},
        {"Timer1Timer", &TTessarine::Timer1Timer},
        {"tsLinkClick", &TTessarine::tsLinkClick},
    };
    for (const auto& [methodName, method] : methods) {
        if (name == methodName) {
            return [this, method](vcl::TObject* sender) { (this->*method)(sender); };
        }
    }
    return TForm::MethodAddress(name);
}

void TTessarine::Panel1Click(vcl::TObject*) { flow_.Panel1Click(); }

void TTessarine::Label1Click(vcl::TObject*) { Close(); }

void TTessarine::Timer1Timer(vcl::TObject*) { flow_.Timer1Timer(); }

void TTessarine::tsLinkClick(vcl::TObject*) {
    actions_.OpenCommunityPage(reinterpret_cast<uninstall::WindowHandle>(Handle()));
}
