// Start-up: the application object, its title, the main window, the loop.

#include <exception>

#include "Resources.h"
#include "TSUninstaller.h"
#include "app/SingleInstance.h"
#include "app/Unattended.h"
#include "vcl/Application.h"
#include "win/CommonControls.h"
#include "win/SafeStart.h"
#include "win/Win.h"
#include "win32/AfterExit.h"
#include "win32/OwnImage.h"

namespace {

constexpr char16_t kTitle[] = u"Tessarine Uninstaller";

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    win::RestrictLoadingAndEnterSystemDirectory();
    // Before anything could rename it: the image a copy is made from.
    win32::HoldOwnImage();
    // The copy that removes the folder of the original's image, told first;
    // then the unattended uninstall's switches.
    const Text commandLine = win::FromW(::GetCommandLineW());
    if (const auto request = uninstall::ParseAfterExitCommandLine(commandLine)) {
        return win32::RunAfterExit(*request);
    }
    if (const auto mode = uninstall::ReadStartMode(commandLine);
        mode != uninstall::StartMode::Window) {
        ReportFailuresByExitCode();
#ifdef TSU_UNATTENDED_CRASH
        // Tests only: a crash once the unattended start has begun.
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#endif
        return RunUnattendedStart(mode);
    }
    // One window per user: a second start brings the first one's to the front.
    const app::SingleInstance instance;
    if (instance.BroughtOtherForward()) return 0;
    // Version 6 of the common controls, once loading is restricted, through a
    // context that nothing beside the executable can redirect.
    win::UseCommonControls(::GetModuleHandleW(nullptr), TSU_COMMON_CONTROLS_MANIFEST);
    vcl::TApplication application;
    try {
        application.Initialize();
        application.SetMainFormOnTaskBar(true);
        application.SetTitle(kTitle);
        application.CreateForm(Tessarine);
        application.Run();
        // The window has closed; the folders go now, however large.
        if (Tessarine) Tessarine->RemoveHeldFolders();
    } catch (...) {
        // The message loop's display: an error from outside the library shows
        // as an empty box, the silent kind as nothing.
        application.HandleException(std::current_exception());
    }
#ifdef TSU_EXIT_DELAY_MS
    // Tests only: a slow end between the final clean-up's hand-over and the exit.
    ::Sleep(TSU_EXIT_DELAY_MS);
#endif
    return 0;
}
