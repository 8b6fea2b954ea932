#pragma once

// The removal of a folder with everything in it, through handles only: each
// entry is opened relative to its folder's handle, never by a path that
// another process could change in between.

#include <memory>

#include "uninstall/UnixSide.h"
#include "uninstall/ports/Files.h"

namespace uninstall {

// Removes the folder held by root, opened for removal, with everything in
// it. Links (name surrogates: junctions, symbolic links, mount points) are
// deleted, never followed, the root too when it is one; other reparse points,
// such as cloud placeholders, are files and folders like any other. An entry
// whose handle has not its own final path (a link the system does not
// report, which opens as its target) is neither entered nor deleted. Read-only
// entries go too; what cannot be deleted (a file in use) stays with the
// folders above it, and the rest goes. Nothing is reported.
//
// Under Wine (unixSide given) the tree also keeps whole, with the folders
// above them, the folders the Unix side keeps (the home, what holds it, its
// dot entries, this prefix), any Wine prefix, and a folder on another file
// system than its parent's (another disk mounted there). Relative opens and
// deletions go by name there, so at every eighth deletion, right before it
// takes effect, the entry's folder must still open by its path as the folder
// held; when it does not, the deletion is taken back and nothing more is
// removed.
void RemoveTree(FileSystem& files, std::unique_ptr<OpenedFile> root,
                const UnixSide* unixSide = nullptr);

}  // namespace uninstall
