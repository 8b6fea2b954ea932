// Start-up: the application object, its title, the main window, the loop.

#include "TSUninstaller.h"
#include "vcl/Application.h"
#include "vcl/Exceptions.h"
#include "vcl/Win.h"
#include "win32/AfterExit.h"

namespace {

const Text kTitle = u"Tessarine Uninstaller";

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The copy that removes the folder of the original's image; the
    // uninstaller itself reads no command line.
    if (const auto request =
            uninstall::ParseAfterExitCommandLine(vcl::FromW(::GetCommandLineW()))) {
        return win32::RunAfterExit(*request);
    }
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
#ifdef TSU_EXIT_DELAY_MS
    // Tests only: a slow end between the final clean-up's hand-over and the exit.
    ::Sleep(TSU_EXIT_DELAY_MS);
#endif
    return 0;
}
