// Starts the uninstaller's after-exit mode by hand, as the uninstaller starts
// its copy, for the end-to-end tests of what that mode accepts:
//
//   e2e-copy-starter PROGRAM FOLDER [HANDLE]
//
// PROGRAM gets an inherited SYNCHRONIZE handle of this process (or the number
// HANDLE in its place, which it does not have) and FOLDER; this process then
// ends at once. Exit code 0, or 4 when PROGRAM could not be started.

#include <string>

#include "win/Win.h"

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    HANDLE self = OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId());
    if (!self) return 4;
    const std::wstring number =
        argc > 3 ? argv[3] : std::to_wstring(reinterpret_cast<UINT_PTR>(self));
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" /remove-after-exit " + number +
                               L" \"" + argv[2] + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, system,
                        &startup, &process)) {
        return 4;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
