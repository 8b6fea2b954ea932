#pragma once

// The file system, as the removal reaches it: files and folders opened
// without following links, judged by what their handles report, and acted on
// through those handles. src/adapters implements it over Win32; the host
// tests fake it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/Error.h"
#include "base/Text.h"

namespace uninstall {

// Values of Windows, restated; src/adapters checks them against its headers.
inline constexpr std::uint32_t kAttributeHidden = 0x2;
inline constexpr std::uint32_t kAttributeSystem = 0x4;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeReparsePoint = 0x400;
// The bit of a reparse tag that marks a name surrogate (IsReparseTagNameSurrogate).
inline constexpr std::uint32_t kReparseTagNameSurrogate = 0x20000000;

// Whether a reparse point stands for another name: junctions, symbolic links
// and mount points redirect a path; cloud placeholders, compressed and
// deduplicated files are the files and folders themselves.
inline constexpr bool IsNameSurrogate(std::uint32_t tag) {
    return (tag & kReparseTagNameSurrogate) != 0;
}

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;

// The longest path and the longest name any file system of Windows holds.
inline constexpr std::size_t kMaxPathChars = 32767;
inline constexpr std::size_t kMaxNameChars = 255;

// What tells a file from every other: the same through any drive that
// reaches it.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;

    bool operator==(const FileIdentity&) const = default;
};

class OpenedFile;
// A file or folder held open; the error of a failed open is the system's (Error::Code).
using Opened = base::Result<std::unique_ptr<OpenedFile>>;

// A file or folder opened without following a link in its last component.
// Every read and the deletion fail with the system's error (Error::Code).
class OpenedFile {
public:
    virtual ~OpenedFile() = default;
    virtual base::Result<FileIdentity> Identity() = 0;
    // The names of a folder's entries, "." and ".." left out.
    virtual base::Result<std::vector<Text>> List() = 0;
    // The name under which this folder lists the entry that name names, by
    // its own name or by its short (8.3) one; fails when it lists none.
    virtual base::Result<Text> LongName(const Text& name) = 0;
    // An entry of this folder, opened relative to this handle for deletion
    // (a folder also for listing), a link opened as itself.
    virtual base::Result<std::unique_ptr<OpenedFile>> OpenChild(const Text& name) = 0;
    // The attribute bits, reparse point included.
    virtual base::Result<std::uint32_t> Attributes() = 0;
    // The reparse tag of a reparse point (0 for none).
    virtual base::Result<std::uint32_t> ReparseTag() = 0;
    // The path the system gives for the handle, at any length: long names,
    // exact case, as a "\\?\" path.
    virtual base::Result<Text> FinalPath() = 0;
    // Deletes the file or the empty folder through this handle (gone once the
    // handle closes, or at once where the system can). A read-only attribute
    // that must be cleared for it is put back on the file right after: its
    // other names (hard links) keep it. A failure puts the attributes back.
    virtual base::Status Delete() = 0;
    // Takes back a deletion that waits for the handle to close; fails where
    // the name is gone already.
    virtual base::Status Undelete() = 0;

    // The file name names in this folder (opened for writing), to append
    // to: opened when it is there, a link as itself, else made new. Others
    // may read it meanwhile, but neither write nor delete it.
    virtual base::Result<std::unique_ptr<OpenedFile>> OpenToAppend(const Text& name) = 0;
    // How many names (hard links) the file has.
    virtual base::Result<std::uint32_t> Names() = 0;
    // Writes text, in UTF-8 (a lone surrogate as U+FFFD), at the end of a
    // file opened to append to.
    virtual base::Status Append(const Text& text) = 0;
};

// Inspection reads attributes and the final path; Listing adds the right to
// list a folder; Deletion the right to delete; Removal, for a folder tree,
// both; Writing, for a folder, the right to add a file to it.
enum class OpenFor { Inspection, Listing, Deletion, Removal, Writing };

// Every call that can fail fails with the system's error (Error::Code).
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // The absolute, normalised form of path.
    virtual base::Result<Text> FullPath(const Text& path) = 0;
    // Opens a file or a folder without following a link in its last component.
    virtual Opened Open(const Text& path, OpenFor purpose) = 0;
    // Opens a file or a folder for inspection, following every link on the
    // way, the last component's too.
    virtual Opened OpenFollowingLinks(const Text& path) = 0;
    // Whether two names are the same to the file system: ordinal, ignoring case.
    virtual bool SameName(const Text& a, const Text& b) = 0;
};

}  // namespace uninstall
