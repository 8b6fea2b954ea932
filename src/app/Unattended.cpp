// The unattended uninstall over Win32: the flow's own actions and registry,
// the system's clock, and nothing shown by the system or the run-time.

#include "app/Unattended.h"

#include "adapters/AfterExit.h"
#include "adapters/RegistryEntry.h"
#include "adapters/Win32FileSystem.h"
#include "adapters/Win32System.h"
#include "app/Failures.h"
#include "uninstall/Unattended.h"
#include "win/Win.h"
// After the Windows headers.
#include <objbase.h>

namespace {

// No box for a drive without its medium, a file that cannot be opened or a crash.
constexpr UINT kQuietErrorMode =
    SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX;

// A failure that cannot be reported otherwise: a crash, the run-time's end.
[[noreturn]] void EndFailed() {
    ::TerminateProcess(::GetCurrentProcess(), uninstall::kExitFailed);
    ::ExitProcess(uninstall::kExitFailed);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) { EndFailed(); }

class SystemClock final : public uninstall::Clock {
public:
    std::uint64_t Milliseconds() override { return ::GetTickCount64(); }
    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
};

// The thread's apartment, as the window's start-up prepares it.
class ComScope {
public:
    ComScope() : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialised_) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialised_;
};

}  // namespace

void ReportFailuresByExitCode() {
    ::SetErrorMode(kQuietErrorMode);
    ::SetUnhandledExceptionFilter(&OnCrash);
    app::EndFailuresWith(uninstall::kExitFailed, nullptr);
}

int RunUnattendedStart(const uninstall::StartRequest& request) {
    if (request.mode != uninstall::StartMode::Unattended) return uninstall::kExitUnknownArgument;

    const ComScope com;
    adapters::Win32System system;
    // A log that cannot be had as safely as the removal reads: nothing is done.
    std::optional<uninstall::RunLog::Place> log;
    if (request.log) {
        auto place = uninstall::RunLog::Find(system.files, *request.log);
        if (!place) return uninstall::kExitFailed;
        log.emplace(*std::move(place));
    }
    adapters::Win32AfterExit afterExit;
    uninstall::RemovalActions actions{system.Get(&afterExit)};
    SystemClock clock;
    return uninstall::RunUnattended(adapters::MakeRegistryFactory(), actions, clock,
                                    std::move(log));
}
