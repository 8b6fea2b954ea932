#include "win/SafeStart.h"

#include "win/Folders.h"
#include "win/SystemLibrary.h"
#include "win/Win.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace win {
namespace {

// Present from Windows 8 on, and on Vista and 7 with their loader update.
void RestrictLibrarySearch() {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const auto setDefault =
        LoadedFunction<SetDefaultDllDirectoriesFn>(L"kernel32.dll", "SetDefaultDllDirectories");
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
    // Without it: at least not the current directory.
    ::SetDllDirectoryW(L"");
}

void EnterSystemDirectory() {
    if (const auto folder = SystemDirectory()) ::SetCurrentDirectoryW(W(*folder));
}

}  // namespace

void RestrictLoadingAndEnterSystemDirectory() {
    RestrictLibrarySearch();
    EnterSystemDirectory();
}

}  // namespace win
