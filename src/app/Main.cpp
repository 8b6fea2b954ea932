// Start-up: the application object, its title, the main window, the loop.

#include "TSUninstaller.h"
#include "app/SafeStart.h"
#include "vcl/Application.h"
#include "vcl/Exceptions.h"
#include "vcl/Win.h"

namespace {

const Text kTitle = u"Tessarine Uninstaller";

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    app::RestrictLoadingAndEnterSystemDirectory();
    vcl::TApplication application;
    try {
        vcl::Application->Initialize();
        vcl::Application->SetMainFormOnTaskBar(true);
        vcl::Application->SetTitle(kTitle);
        vcl::Application->CreateForm(Tessarine);
        vcl::Application->Run();
    } catch (const vcl::Exception& error) {
        vcl::Application->ShowException(error.Message());
    } catch (...) {
        // An error from outside the library shows as an empty box.
        vcl::Application->ShowException(Text());
    }
    return 0;
}
