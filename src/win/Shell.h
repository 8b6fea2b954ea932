#pragma once

// The shell's functions, from shell32 of the system directory, loaded at the
// first call. Imported, shell32 and what it imports in turn (shlwapi, and
// shcore under Wine) would be searched for beside the executable before the
// program's first statement could restrict the search.

#include "base/Error.h"
#include "base/Text.h"
#include "win/Win.h"

namespace win {

// SHGetKnownFolderPath with those flags; fails with its result, or with the
// last error when shell32 cannot be loaded.
base::Result<Text> KnownFolderPath(const GUID& id, DWORD flags = 0);

// ShellExecuteW; nothing happens when shell32 cannot be loaded.
void ExecuteThroughShell(HWND owner, const wchar_t* verb, const wchar_t* file,
                         const wchar_t* parameters, const wchar_t* directory, int show);

}  // namespace win
