// The Windows tests' entry point. The same program also serves as a stand-in
// launcher for the tests that need a running executable (kLauncherSwitch).

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Support.h"

namespace {

int RunAsLauncher(const char* readyEvent, const char* quitEvent) {
    const wintest::UniqueWinHandle ready(::OpenEventA(EVENT_MODIFY_STATE, FALSE, readyEvent));
    const wintest::UniqueWinHandle quit(::OpenEventA(SYNCHRONIZE, FALSE, quitEvent));
    if (!ready || !quit) return 2;
    ::SetEvent(ready.get());
    // Bounded, so that a failed test leaves no process behind for long.
    return ::WaitForSingleObject(quit.get(), 300000) == WAIT_OBJECT_0 ? 0 : 3;
}

// What a started process was given: its command line, current directory and
// show state, one per line; and each handle value named is set as an event,
// which only an inherited one can be.
int RunAsReporter(const char* reportFile, int count, char** handles) {
    STARTUPINFOW startup{};
    ::GetStartupInfoW(&startup);
    std::string report = wintest::Utf8(win::FromW(::GetCommandLineW())) + "\n";
    report += wintest::Utf8(wintest::CurrentDirectory()) + "\n";
    report += std::to_string(startup.dwFlags & STARTF_USESHOWWINDOW ? startup.wShowWindow : -1);
    report += "\n";
    for (int i = 0; i < count; ++i) {
        const auto value = static_cast<std::uintptr_t>(std::strtoul(handles[i], nullptr, 10));
        ::SetEvent(reinterpret_cast<HANDLE>(value));
    }
    // The tests name an ASCII file.
    wintest::WriteTextFile(Text(reportFile, reportFile + std::strlen(reportFile)), report);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], wintest::kLauncherSwitch) == 0) {
        return RunAsLauncher(argv[2], argv[3]);
    }
    if (argc >= 3 && std::strcmp(argv[1], wintest::kReporterSwitch) == 0) {
        return RunAsReporter(argv[2], argc - 3, argv + 3);
    }
    // As on the program's user-interface thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ::CoUninitialize();
    return result;
}
