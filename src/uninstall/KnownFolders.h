#pragma once

#include <vector>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/ports/Folders.h"

namespace uninstall {

// The path of every known folder that has one, in the manager's order; a
// folder listed without a path is kept where its definition puts it.
// Virtual folders are left out, even where a system gives one a path; a
// folder whose category cannot be read is kept. Fails when the manager's list
// cannot be read.
base::Result<std::vector<Text>> KnownFolderPaths(KnownFolderManager& manager);

// The system's and the user's own folders, which no removal may reach:
// every known folder that has a path (KnownFolderPaths), the 64-bit Program
// Files folders that a 32-bit process on 64-bit Windows does not see as
// known folders, and the temporary folder. Empty when the known folders
// cannot be listed: then no folder is removed.
std::vector<Text> ProtectedFolders(Folders& folders);

}  // namespace uninstall
