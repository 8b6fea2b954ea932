#pragma once

#include <vector>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/Platform.h"

namespace uninstall {

// The path of every known folder that has one, in the manager's order; a
// folder listed without a path is kept where its definition puts it.
// Virtual folders are left out, even where a system gives one a path; a
// folder whose category cannot be read is kept. Fails when the manager's list
// cannot be read.
base::Result<std::vector<Text>> KnownFolderPaths(KnownFolderManager& manager);

}  // namespace uninstall
