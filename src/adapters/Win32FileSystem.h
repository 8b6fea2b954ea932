#pragma once

#include "uninstall/ports/Files.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace adapters {

// The file operations of the removal actions: handles opened without
// following links, read and deleted through the handle.
class Win32FileSystem : public uninstall::FileSystem {
public:
    // GetFullPathNameW's result without trailing separators (a drive root
    // keeps its own).
    base::Result<Text> FullPath(const Text& path) override;
    // CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT and FILE_FLAG_BACKUP_SEMANTICS,
    // sharing everything; for listing with the right to list it, for deletion
    // with DELETE and the attributes' rights, for a folder's removal with both.
    // A path of MAX_PATH characters or more is opened in its "\\?\" form.
    uninstall::Opened Open(const Text& path, uninstall::OpenFor purpose) override;
    // CreateFileW with FILE_FLAG_BACKUP_SEMANTICS alone: links are followed.
    uninstall::Opened OpenFollowingLinks(const Text& path) override;
    // CompareStringOrdinal, ignoring case: the file system's own folding.
    bool SameName(const Text& a, const Text& b) override;
};

// The handle behind a file this file system opened and holds open
// (borrowed); null for any other.
HANDLE HandleOf(uninstall::OpenedFile& file);

// A file or folder handle as an opened file of this file system; an empty
// one fails with the last error.
uninstall::Opened Adopt(win::UniqueFile file);

}  // namespace adapters
