// Stands in for the launcher in the tests and the run command: its copy is
// the file that the registration entry names.
//
//   tsu-launcher                 ends at once
//   tsu-launcher --hold FOLDER   makes FOLDER\ready, then runs (its image held by
//                                the system, so it cannot be deleted) until
//                                FOLDER\stop appears
//   tsu-launcher --hold FOLDER FILE   the same, and holds FILE open without delete
//                                sharing meanwhile, as a running game holds its files
//
// Marker folders instead of files: no handle to own.

#include <string>

#include "win/Win.h"

namespace {

constexpr DWORD kPollMs = 10;
constexpr DWORD kLongestHoldMs = 10 * 60 * 1000;  // never outlives a forgotten test

bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3 || std::wstring(argv[1]) != L"--hold") return 0;
    std::wstring folder = argv[2];
    HANDLE held = INVALID_HANDLE_VALUE;
    if (argc >= 4) {
        held = CreateFileW(argv[3], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (held == INVALID_HANDLE_VALUE) return 1;
    }
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW((folder + L"\\ready").c_str(), nullptr);
    for (DWORD waited = 0; waited < kLongestHoldMs && !Exists(folder + L"\\stop");
         waited += kPollMs)
        Sleep(kPollMs);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    return 0;
}
