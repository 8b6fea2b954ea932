#pragma once

// The removal of a folder with everything in it, through handles only: each
// entry is opened relative to its folder's handle, never by a path that
// another process could change in between.

#include <cstddef>
#include <memory>

#include "uninstall/RunLog.h"
#include "uninstall/UnixSide.h"
#include "uninstall/ports/Files.h"

namespace uninstall {

// Removes the folder held by root, opened for removal, with everything in
// it, each entry opened relative to its folder's handle: a link is deleted
// itself, never entered; what cannot go stays with the folders above it.
// Under Wine (unixSide given) it also keeps whole what the Unix side keeps,
// any prefix and another disk, and stops at a folder swapped meanwhile. The
// rules: docs/SAFETY.md, "Folders" and "Under Wine and Proton".
// With a log, each entry kept is told with why (RunLog).
struct RemovedTree {
    std::size_t files = 0;    // deleted, links included
    std::size_t folders = 0;  // deleted, root included
    bool whole = false;       // the root went too
    // Entries kept by a failure (in use, no right, unreadable, a folder
    // moved meanwhile), not by a check: a later removal may take them.
    std::size_t failed = 0;
};
RemovedTree RemoveTree(FileSystem& files, std::unique_ptr<OpenedFile> root,
                       const UnixSide* unixSide = nullptr, RunLog* log = nullptr);

}  // namespace uninstall
