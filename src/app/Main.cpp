// The program's first steps: the mode its command line selects, then the
// application object, its title, the main window, the loop.

#include <cstddef>
#include <new>

#include "Resources.h"
#include "adapters/AfterExit.h"
#include "adapters/OwnImage.h"
#include "app/Failures.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/TSUninstaller.h"
#include "app/Unattended.h"
#include "vcl/Application.h"
#include "win/CommonControls.h"
#include "win/SafeStart.h"
#include "win/Win.h"

namespace {

constexpr wchar_t kTitle[] = L"Tessarine Uninstaller";

// Initialize to Run; what it fails with is for the error display.
base::Status RunWindow(vcl::TApplication& application) {
    application.Initialize();
    application.SetMainFormOnTaskBar(true);
    application.SetTitle(win::FromW(kTitle));
    TSU_TRY(application.CreateForm(Tessarine));
    application.Run();
    return {};
}

// Tests only: an allocation that cannot succeed, once its run's ending is set.
void FailAllocationForTests() {
#ifdef TSU_FAIL_ALLOCATION
    // Kept from the optimiser: more than a 32-bit process can ever have.
    volatile std::size_t size = 0x7FFFFFF0u;
    void* volatile block = ::operator new(size);
    static_cast<void>(block);
#endif
}

}  // namespace

int app::Main() {
    win::RestrictLoadingAndEnterSystemDirectory();
    // Out of memory: the end, with the interactive run's exit code.
    app::EndFailuresWith(0, nullptr);
    // Before anything could rename it: the image a copy is made from.
    adapters::HoldOwnImage();
    // The copy that removes the folder of the original's image, told first;
    // then the unattended uninstall's switches.
    const Text commandLine = win::FromW(::GetCommandLineW());
    if (const auto request = uninstall::ParseAfterExitCommandLine(commandLine)) {
        return adapters::RunAfterExit(*request);
    }
    if (const auto request = uninstall::ReadStart(commandLine);
        request.mode != uninstall::StartMode::Window) {
        ReportFailuresByExitCode();
        FailAllocationForTests();
#ifdef TSU_UNATTENDED_CRASH
        // Tests only: a crash once the unattended start has begun.
        ::RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#endif
        return RunUnattendedStart(request);
    }
    // One window per user: a second start brings the first one's to the front.
    const app::SingleInstance instance;
    if (instance.BroughtOtherForward()) return 0;
    // Version 6 of the common controls, once loading is restricted, through a
    // context that nothing beside the executable can redirect.
    win::UseCommonControls(::GetModuleHandleW(nullptr), TSU_COMMON_CONTROLS_MANIFEST);
    app::EndFailuresWith(0, kTitle);
    FailAllocationForTests();
    vcl::TApplication application;
    if (const auto ran = RunWindow(application); !ran) {
        application.HandleError(ran.error());
    } else if (Tessarine) {
        // The window has closed; the folders go now, however large.
        Tessarine->Finish();
    }
#ifdef TSU_EXIT_DELAY_MS
    // Tests only: a slow end between the final clean-up's hand-over and the exit.
    ::Sleep(TSU_EXIT_DELAY_MS);
#endif
    return 0;
}
