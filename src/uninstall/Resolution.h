#pragma once

// A path from outside (the registration, the shell folders) is resolved before
// anything judges or touches it: the folders above it as the system reaches
// them, then opened component by component without following links, and
// named by the path the system reports for the handle.

#include <cstdint>
#include <memory>
#include <optional>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/Rules.h"
#include "uninstall/ports/Files.h"

namespace uninstall {

// An absolute path on a drive letter ("X:\..." or "X:/..."), with no control
// character and no ":" but the drive's own, that a file system could hold:
// no longer than kMaxPathChars, no name longer than kMaxNameChars. UNC paths
// are refused: an elevated process does not see the user's mapped drives,
// and a loopback share is only another name of a whole drive.
bool IsLocalDrivePath(const Text& path);
// The same but for the lengths: a path of that form that no file system
// could hold names nothing there.
bool HasLocalDriveForm(const Text& path);
bool IsHoldable(const Text& path);

// A final path in drive-letter form ("\\?\C:\x" gives "C:\x"); nullopt for
// any other form (a UNC path, a volume GUID, a device).
std::optional<Text> DriveLetterForm(const Text& finalPath);

// The final path of an opened file in drive-letter form; nullopt when it
// cannot be read or lies on no drive letter.
std::optional<Text> DriveLetterPath(OpenedFile& file);

// Whether every name of a final path is kept as the system's own
// normalisation writes it: no component ends in a dot or a space, and
// normalising the path changes nothing. Anything that takes such a name by
// path would reach another folder ("C:\ProgramData." as "C:\ProgramData").
bool KeptAsNamed(FileSystem& files, const Text& path);
// The first part of that, by the text alone: no component is "." or "..",
// none ends in a dot or a space.
bool NamesKept(const Text& path);

// Whether an opened file with these attributes is a link: a name surrogate,
// or a reparse point whose tag cannot be read.
bool IsLink(OpenedFile& file, std::uint32_t attributes);

// Whether attributes mark one of the system's own folders: hidden and system
// both, as Windows keeps $Recycle.Bin, System Volume Information, Recovery,
// Boot and the Documents and Settings junction (and every drive's root).
bool IsSystemOwned(std::uint32_t attributes);

// folder\name; a drive's root keeps its one separator.
Text ChildPath(const Text& folder, const Text& name);

// The final path of an entry opened under the path expected, in drive-letter
// form, when it is that path (compared as the file system compares); nullopt
// when it is another (a link the system does not report opens as its
// target), when it cannot be read or lies on no drive letter.
std::optional<Text> OwnFinalPath(FileSystem& files, OpenedFile& entry, const Text& expected);

enum class Expect { File, Folder };

struct ResolvedPath {
    Text path;                           // the final path, in drive-letter form
    std::unique_ptr<OpenedFile> handle;  // the last component, opened as asked
    // The last component is a link (a name surrogate), held open as itself:
    // path names the link, never what it leads to.
    bool link = false;
};

// A path resolved, or why not: refused with no system error (not a local
// path, a link on the way, or the wrong kind), or failed with the system's
// error of the component that could not be opened.
using Resolved = base::Result<ResolvedPath>;

// The failure of a path or a file that the program's own checks refuse, by rule.
inline base::Error Refusal(Rule rule) {
    return base::Error::Refused(static_cast<std::uint32_t>(rule));
}
// The rule of a refusal; Rule::None for any other failure.
inline Rule RuleOf(const base::Error& error) { return static_cast<Rule>(error.Why()); }

// Refused by the program's own checks, not failed in a call of the system.
template <typename T>
bool Refused(const base::Result<T>& result) {
    return !result && result.error().IsRefused();
}

// Resolves path, a local drive path, through handles: its folder as the
// system reaches it, then each component opened as itself, the child of the
// one before by its own name, no link on the way; the last of the kind
// expected, held open for the purpose asked (a link there is the link
// itself). The rules: docs/SAFETY.md, "Paths: resolved before judged".
Resolved Resolve(FileSystem& files, const Text& path, Expect expect, OpenFor purpose);

// The same with a link as the last component followed too: where the path
// leads, never a link. For the folders whose contents are used (the
// desktop, the roaming folder) and for what a protected link leads to.
Resolved ResolveFollowing(FileSystem& files, const Text& path, Expect expect, OpenFor purpose);

}  // namespace uninstall
