#include "TSUninstaller.h"

#include "base/Exceptions.h"
#include "uninstall/Flow.h"
#include "vcl/Dialogs.h"
#include "vcl/Fonts.h"
#include "win32/RegistryEntry.h"
#include "win32/Win32FileSystem.h"
#include "win32/Win32Shell.h"

TTessarine* Tessarine = nullptr;

namespace {

using uninstall::Control;

// The flow's window operations over the form's controls.
class TessarineWindow final : public uninstall::WindowOps {
public:
    explicit TessarineWindow(TTessarine& form) : form_(form) {}

    void SetVisible(Control control, bool visible) override { Find(control).SetVisible(visible); }

    void SetCaption(Control control, const Text& caption) override {
        if (control == Control::Panel1) {
            form_.Panel1->SetCaption(caption);
        } else if (auto* label = dynamic_cast<vcl::TLabel*>(&Find(control))) {
            label->SetCaption(caption);
        }
    }

    void SetProgressPosition(int position) override { form_.ProgressBar1->SetPosition(position); }
    void EnableTimer() override { form_.Timer1->SetEnabled(true); }
    void ShowMessage(const Text& message) override { vcl::ShowMessage(message); }
    void Close() override { form_.Close(); }

    uninstall::WindowHandle Handle() override {
        return reinterpret_cast<uninstall::WindowHandle>(form_.Handle());
    }

private:
    vcl::TControl& Find(Control control) {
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
        throw vcl::Exception(u"Unknown control");
    }

    TTessarine& form_;
};

// The flow and its actions over Win32, made for one event: the flow keeps
// nothing between events but its process-wide state.
template <typename Step>
void WithFlow(TTessarine& form, Step step) {
    TessarineWindow window(form);
    win32::Win32FileSystem files;
    win32::Win32Shell shell;
    uninstall::RemovalActions actions(files, shell);
    uninstall::UninstallFlow flow(window, win32::MakeRegistryFactory(), actions);
    step(flow);
}

template <typename T>
void Bind(T*& field, vcl::TComponent& component) {
    field = dynamic_cast<T*>(&component);
    if (!field) throw vcl::Exception(u"Form description: a control of the wrong class");
}

}  // namespace

TTessarine::TTessarine(vcl::TComponent* Owner) : TForm(Owner) {
    ReadForm(u"TTessarine");
    try {
        vcl::AddFontFromResource(u"font");
    } catch (...) {
        DestroyControls();
        throw;
    }
}

void TTessarine::BindField(const std::string& name, vcl::TComponent& component) {
    if (name == "Background")
        Bind(Background, component);
    else if (name == "Logo")
        Bind(Logo, component);
    else if (name == "Image1")
        Bind(Image1, component);
    else if (name == "Label1")
        Bind(Label1, component);
    else if (name == "Label2")
        Bind(Label2, component);
    else if (name == "Panel1")
        Bind(Panel1, component);
    else if (name == "Label3")
        Bind(Label3, component);
    else if (name == "Label4")
        Bind(Label4, component);
    else if (name == "ProgressBar1")
        Bind(ProgressBar1, component);
    else if (name == "Timer1")
        Bind(Timer1, component);
    else if (name == "tsLink")
        Bind(tsLink, component);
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

void TTessarine::Panel1Click(vcl::TObject*) {
    WithFlow(*this, [](uninstall::UninstallFlow& flow) { flow.Panel1Click(); });
}

void TTessarine::Label1Click(vcl::TObject*) { Close(); }

void TTessarine::Timer1Timer(vcl::TObject*) {
    WithFlow(*this, [](uninstall::UninstallFlow& flow) { flow.Timer1Timer(); });
}

void TTessarine::tsLinkClick(vcl::TObject*) {
    win32::Win32FileSystem files;
    win32::Win32Shell shell;
    uninstall::RemovalActions(files, shell)
        .OpenCommunityPage(reinterpret_cast<uninstall::WindowHandle>(Handle()));
}
