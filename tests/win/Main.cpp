// The Windows tests' entry point. The same program also serves as a stand-in
// launcher for the tests that need a running executable (kLauncherSwitch).

#include <gtest/gtest.h>
#include <objbase.h>

#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], wintest::kLauncherSwitch) == 0) {
        return RunAsLauncher(argv[2], argv[3]);
    }
    // As on the program's user-interface thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    ::CoUninitialize();
    return result;
}
