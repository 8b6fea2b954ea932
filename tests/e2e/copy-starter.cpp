// Starts the uninstaller's after-exit mode by hand, as the uninstaller starts
// its copy, for the end-to-end tests of what that mode accepts:
//
//   e2e-copy-starter PROGRAM FOLDER
//   e2e-copy-starter PROGRAM - PROCESS FOLDERHANDLE
//
// The first form gives PROGRAM two inherited handles, as the uninstaller
// gives them: this process (to wait for, and whose image is checked) and
// FOLDER opened for removal; this process then ends at once. The second puts
// the two numbers on the command line without giving any handle. Exit code
// 0, 3 when FOLDER cannot be opened, 4 when PROGRAM could not be started.

#include <string>

#include "win/Win.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 && argc != 5) return 2;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    std::wstring numbers;
    if (argc == 5) {
        numbers = std::wstring(argv[3]) + L" " + argv[4];
    } else {
        HANDLE self = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, TRUE,
                                  GetCurrentProcessId());
        // Some system folders cannot be opened for deletion at all; the copy
        // must refuse them by its own judgement either way.
        HANDLE folder = INVALID_HANDLE_VALUE;
        for (const DWORD access :
             {DWORD{DELETE} | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
              DWORD{FILE_READ_ATTRIBUTES} | FILE_LIST_DIRECTORY}) {
            if (folder != INVALID_HANDLE_VALUE) break;
            folder = CreateFileW(
                argv[2], access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        }
        if (!self) return 4;
        if (folder == INVALID_HANDLE_VALUE) return 3;
        numbers = std::to_wstring(reinterpret_cast<UINT_PTR>(self)) + L" " +
                  std::to_wstring(reinterpret_cast<UINT_PTR>(folder));
    }
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\" /remove-after-exit " + numbers;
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
