#pragma once

// Files opened and made relative to a folder's handle, never by a path that
// another process could change, and the identity of an open file.

#include <optional>

#include "base/Error.h"
#include "base/Text.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace win {

// Every way of sharing: another program's open handle never stops ours.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the entry name of folder relative to its handle, synchronous, a link
// in it opened as itself; fails with the system's error.
base::Result<UniqueFile> OpenRelative(HANDLE folder, const Text& name, ACCESS_MASK access,
                                      DWORD share = kShareAll);

// Creates the entry name in folder (it must not exist yet), a folder or a
// file, with the security descriptor given (or the inherited one); fails
// with the system's error.
enum class Kind { File, Folder };
base::Result<UniqueFile> CreateRelative(HANDLE folder, const Text& name, Kind kind,
                                        ACCESS_MASK access, DWORD share,
                                        void* descriptor = nullptr);

// Opens a file by the system's own path ("\Device\HarddiskVolume1\..." or
// "\??\C:\..."), as a mapped file's name gives it; fails with the system's error.
base::Result<UniqueFile> OpenSystemPath(const Text& path, ACCESS_MASK access);

// The path the system gives for an open file: long names, exact case, as a
// "\\?\" path, at any length (past Wine's limit of GetFinalPathNameByHandleW
// too); fails with the system's error.
base::Result<Text> FinalPath(HANDLE file);

// A file's identity: its volume and its index there.
struct FileId {
    DWORD volume = 0;
    DWORD high = 0;
    DWORD low = 0;

    bool operator==(const FileId&) const = default;
};
base::Result<FileId> IdOf(HANDLE file);

}  // namespace win
