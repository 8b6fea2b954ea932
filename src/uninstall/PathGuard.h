#pragma once

#include <vector>

#include "base/Text.h"

namespace uninstall {

// A path that may stand between double quotes on a command line: not empty,
// with neither a double quote nor a percent sign.
bool IsUsableFolderPath(const Text& path);

// A path on a drive letter ("X:\...") or a UNC share ("\\server\share..."),
// as stored: relative paths would resolve against whatever the current
// directory or drive happens to be.
bool IsAbsolutePath(const Text& path);

// Whether a recursive removal of fullPath (absolute and normalised) is safe:
// a folder on a drive letter or a UNC share, not a root, not in a device
// namespace, and neither one of the protected folders nor holding one.
bool IsSafeToRemove(const Text& fullPath, const std::vector<Text>& protectedFolders);

}  // namespace uninstall
