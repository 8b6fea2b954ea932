#pragma once

// The file system and shell operations that the removal actions come down to.
// Win32 implements them in src/adapters; the host tests fake them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/WindowOps.h"

namespace uninstall {

// Values of Windows, restated; src/adapters checks them against its headers.
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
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
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;
inline constexpr std::uint32_t kErrorFilenameTooLong = 206;

// The longest path and the longest name any file system of Windows holds.
inline constexpr std::size_t kMaxPathChars = 32767;
inline constexpr std::size_t kMaxNameChars = 255;

inline constexpr int kShowMinNoActive = 7;
inline constexpr int kShowDefault = 10;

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
    virtual Opened OpenChild(const Text& name) = 0;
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
    // The system's own handle of the entry, opaque here; null when it has
    // none (a fake's entry).
    virtual void* SystemHandle() { return nullptr; }
};

// Inspection reads attributes and the final path; Listing adds the right to
// list a folder; Deletion the right to delete; Removal, for a folder tree,
// both.
enum class OpenFor { Inspection, Listing, Deletion, Removal };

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

enum class KnownFolder {
    RoamingAppData,
    Desktop,
    Profile,
    UserProfiles,
    Windows,
    ProgramData,
    LocalAppData,
};

// The kinds of known folder; a virtual one has no place in the file system.
enum class FolderCategory { Virtual, Fixed, Common, PerUser };

// The system's own list of known folders (the known-folder manager).
class KnownFolderManager {
public:
    virtual ~KnownFolderManager() = default;
    // How many known folders the system lists; fails when the list cannot be read.
    virtual base::Result<std::size_t> Count() = 0;
    // The category of the folder of that index; fails when it cannot be read.
    virtual base::Result<FolderCategory> Category(std::size_t index) = 0;
    // The folder's path for the current user, without a trailing backslash,
    // whether the folder exists or not; nullopt when it has none.
    virtual std::optional<Text> Path(std::size_t index) = 0;
    // Where the folder's definition puts it, for one that has no path: its
    // parent folder's path (or its parent's definition) and its relative
    // path; nullopt when the definition gives no such place.
    virtual std::optional<Text> DefinedPath(std::size_t index) = 0;
};

struct ShellRequest {
    WindowHandle owner = 0;
    Text verb;
    Text program;
    Text parameters;
    Text directory;  // empty: none
    int show = kShowDefault;

    bool operator==(const ShellRequest&) const = default;
};

// A program started by its full path, never through the shell's associations,
// with nothing of this process inherited, and not waited for.
struct ProcessRequest {
    Text application;  // full path
    Text arguments;    // what follows the quoted path on the command line
    Text directory;    // working directory, a full path
    int show = kShowMinNoActive;

    bool operator==(const ProcessRequest&) const = default;
};

// What Wine tells of the Unix side it runs on. Every value is as hostile as
// the registry: the environment is the user's.
class WineSide {
public:
    virtual ~WineSide() = default;
    // A variable of this process's environment (WINEHOMEDIR, WINECONFIGDIR);
    // nullopt when it is not set.
    virtual std::optional<Text> Variable(const Text& name) = 0;
    // The Unix path Wine gives for a drive's root, as "/prefix/dosdevices/c:/";
    // nullopt when it gives none.
    virtual std::optional<Text> UnixPathOfDrive(char16_t letter) = 0;
    // What the drive's link in the prefix's dosdevices folder says, as
    // written ("../drive_c", "/", "/home/player"); nullopt for a letter that
    // no link maps.
    virtual std::optional<Text> DriveLink(char16_t letter) = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Wine's side of things when this runs under Wine; nullptr on Windows.
    virtual WineSide* Wine() = 0;
    // The folder's path without a trailing backslash; fails when the lookup fails.
    virtual base::Result<Text> Folder(KnownFolder folder) = 0;
    // The system's and the user's own folders, which no removal may reach:
    // every known folder that has a path, the 64-bit Program Files folders
    // that a 32-bit process on 64-bit Windows does not see as known folders,
    // and the temporary folder. Empty when the known folders cannot be
    // listed: then no folder is removed. Asked once for a run.
    virtual std::vector<Text> ProtectedFolders() = 0;
    // Fails when it cannot be read.
    virtual base::Result<Text> SystemDirectory() = 0;
    // Starts, never waits; the result is not used.
    virtual void Start(const ProcessRequest& request) = 0;
    // Whether this process runs with an elevated token (also when that cannot
    // be told): whatever the shell's associations start would run with it.
    virtual bool Elevated() = 0;
    // Asks the desktop shell to open address in the user's own session, with
    // the user's own token; fails when the desktop shell does not answer.
    virtual base::Status OpenOnDesktop(const Text& address) = 0;
    // Through the shell's associations, with this process's token; never
    // waits, the result is not used.
    virtual void Execute(const ShellRequest& request) = 0;
};

}  // namespace uninstall
