#pragma once

// The main window: its controls, read from the form description, and the
// event methods that lead into the uninstall.

#include <string>

#include "vcl/Form.h"
#include "vcl/Image.h"
#include "vcl/Label.h"
#include "vcl/Panel.h"
#include "vcl/ProgressBar.h"
#include "vcl/Timer.h"

class TTessarine : public vcl::TForm {
public:
    // Reads the form description, then registers the embedded typeface.
    explicit TTessarine(vcl::TComponent* Owner);

    vcl::TImage* Background = nullptr;
    vcl::TImage* Logo = nullptr;
    vcl::TImage* Image1 = nullptr;
    vcl::TLabel* Label1 = nullptr;
    vcl::TLabel* Label2 = nullptr;
    vcl::TPanel* Panel1 = nullptr;
    vcl::TLabel* Label3 = nullptr;
    vcl::TLabel* Label4 = nullptr;
    vcl::TProgressBar* ProgressBar1 = nullptr;
    vcl::TTimer* Timer1 = nullptr;
    vcl::TLabel* tsLink = nullptr;

    void Panel1Click(vcl::TObject* Sender);
    void Label1Click(vcl::TObject* Sender);
    void Timer1Timer(vcl::TObject* Sender);
    void tsLinkClick(vcl::TObject* Sender);

    vcl::TNotifyEvent MethodAddress(const std::string& name) override;

protected:
    void BindField(const std::string& name, vcl::TComponent& component) override;
};

extern TTessarine* Tessarine;
