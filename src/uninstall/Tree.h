#pragma once

// The removal of a folder with everything in it, through handles only: each
// entry is opened relative to its folder's handle, never by a path that
// another process could change in between.

#include <memory>

#include "uninstall/Platform.h"

namespace uninstall {

// Whether an opened entry redirects to somewhere else (a junction, a
// symbolic link, a mount point): it is deleted itself, never entered.
bool IsLink(OpenedFile& entry);

// Removes the folder held by root, opened for removal, with everything in
// it. Links inside are deleted, not followed; read-only entries go too;
// what cannot be deleted (a file in use) stays with the folders above it,
// and the rest goes. Nothing is reported.
void RemoveTree(std::unique_ptr<OpenedFile> root);

}  // namespace uninstall
