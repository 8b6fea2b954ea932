#pragma once

#include "uninstall/Platform.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace win32 {

// The file operations of the removal actions: handles opened without
// following links, read and deleted through the handle.
class Win32FileSystem : public uninstall::FileSystem {
public:
    // GetFullPathNameW's result without trailing separators (a drive root
    // keeps its own).
    std::optional<Text> FullPath(const Text& path) override;
    // GetLongPathNameW.
    std::optional<Text> LongPath(const Text& path) override;
    // CreateFileW with FILE_FLAG_OPEN_REPARSE_POINT and FILE_FLAG_BACKUP_SEMANTICS,
    // sharing everything; for deletion with DELETE and the attributes' rights,
    // for a folder's removal also with the right to list it.
    std::unique_ptr<uninstall::OpenedFile> Open(const Text& path,
                                                uninstall::OpenFor purpose) override;
    // CreateFileW with FILE_FLAG_BACKUP_SEMANTICS alone: links are followed.
    std::unique_ptr<uninstall::OpenedFile> OpenFollowingLinks(const Text& path) override;
    std::uint32_t LastError() override;
    // CompareStringOrdinal, ignoring case: the file system's own folding.
    bool SameName(const Text& a, const Text& b) override;
};

// The handle behind a file this file system opened (borrowed); null for any
// other.
HANDLE HandleOf(uninstall::OpenedFile& file);

// A file or folder handle as an opened file of this file system.
std::unique_ptr<uninstall::OpenedFile> Adopt(win::UniqueFile file);

}  // namespace win32
