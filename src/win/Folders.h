#pragma once

// Folders and facts of this process that several layers ask for.

#include "base/Error.h"
#include "base/Text.h"

namespace win {

// The system directory (GetSystemDirectoryW); fails with the last error.
base::Result<Text> SystemDirectory();

// The temporary folder without a trailing backslash; fails with the last error.
base::Result<Text> TempFolder();

// Whether this process's token is elevated; true when that cannot be read.
bool TokenElevated();

// Whether this is a 32-bit process on 64-bit Windows (WoW64).
bool RunsUnderWow64();

}  // namespace win
