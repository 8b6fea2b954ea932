// Start-up: the application object, its title, the main window, the loop.

#include <exception>

#include "TSUninstaller.h"
#include "vcl/Application.h"
#include "win/Win.h"

namespace {

const Text kTitle = u"Tessarine Uninstaller";

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    vcl::TApplication application;
    try {
        application.Initialize();
        application.SetMainFormOnTaskBar(true);
        application.SetTitle(kTitle);
        application.CreateForm(Tessarine);
        application.Run();
    } catch (...) {
        // The message loop's display: an error from outside the library shows
        // as an empty box, the silent kind as nothing.
        application.HandleException(std::current_exception());
    }
    return 0;
}
