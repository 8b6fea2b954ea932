#pragma once

// The main window: its controls, read from the form description, the event
// methods that lead into the uninstall, and the flow with its actions.

#include <optional>
#include <string>

#include "adapters/AfterExit.h"
#include "adapters/Win32System.h"
#include "uninstall/Flow.h"
#include "uninstall/Removal.h"
#include "vcl/Form.h"
#include "vcl/Image.h"
#include "vcl/Label.h"
#include "vcl/Panel.h"
#include "vcl/ProgressBar.h"
#include "vcl/Timer.h"

class TTessarine;

// The flow's window operations over the form's controls.
class TTessarineWindow final : public uninstall::WindowOps {
public:
    explicit TTessarineWindow(TTessarine& form) : form_(form) {}

    // Sets the screen's controls as its table has them.
    void ShowScreen(uninstall::Screen screen) override;
    base::Status EnableTimer() override;
    void ShowMessage(const Text& message) override;
    void ShowError(const base::Error& error) override;
    void Close() override;
    uninstall::WindowHandle Handle() override;

private:
    TTessarine& form_;
    std::optional<uninstall::Screen> shown_;  // the last screen asked for
};

class TTessarine : public vcl::TForm {
public:
    explicit TTessarine(vcl::TComponent* Owner);
    // Reads the form description, then registers the embedded typeface.
    base::Status Construct() override;

    vcl::TImage* Background = nullptr;
    vcl::TImage* Logo = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    vcl::TImage* Image2 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TPanel* Panel1 = nullptr;
    vcl::TLabel* Label3 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TTimer* Timer1 = nullptr;
    vcl::TLabel* tsLink = nullptr;

    base::Status Panel1Click(vcl::TObject* Sender);
    base::Status Label1Click(vcl::TObject* Sender);
    base::Status Timer1Timer(vcl::TObject* Sender);
    base::Status tsLinkClick(vcl::TObject* Sender);

    base::Result<vcl::TNotifyEvent> MethodAddress(const std::string& name) override;

    // The end of the run, once the loop has ended: the window goes first,
    // so that a large tree never holds it on screen; then the final clean-up
    // ends (the folders it judged, the record).
    void Finish() {
        DestroyHandle();
        flow_.Finish();
    }

private:
    base::Status ConstructControls();  // after the description: the rest of Construct

protected:
    // Fails for a name that is no field of the form.
    base::Status BindField(const std::string& name, vcl::TComponent& component) override;

private:
    // The flow and its actions over Win32, for the form's lifetime: the
    // flow's state lasts from one event to the next.
    adapters::Win32System system_;
    adapters::Win32AfterExit afterExit_;
    uninstall::RemovalActions actions_{system_.Get(&afterExit_)};
    TTessarineWindow window_{*this};
    uninstall::UninstallFlow flow_;
};

extern TTessarine* Tessarine;
