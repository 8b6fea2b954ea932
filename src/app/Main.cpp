// Start-up: the application object, its title, the main window, the loop.

#include "TSUninstaller.h"
#include "base/Exceptions.h"
#include "vcl/Application.h"
#include "win/Win.h"

namespace {

const Text kTitle = u"Tessarine Uninstaller";

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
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
