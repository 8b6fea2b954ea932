#pragma once

// A path from outside (the registration, the shell folders) is resolved before
// anything judges or touches it: opened component by component without
// following links, and named by the path the system reports for the handle.

#include <cstdint>
#include <memory>
#include <optional>

#include "base/Text.h"
#include "uninstall/Platform.h"

namespace uninstall {

// An absolute path on a drive letter ("X:\..." or "X:/..."), with no control
// character and no ":" but the drive's own. UNC paths are refused: an
// elevated process does not see the user's mapped drives, and a loopback
// share is only another name of a whole drive.
bool IsLocalDrivePath(const Text& path);

// A final path in drive-letter form ("\\?\C:\x" gives "C:\x"); nullopt for
// any other form (a UNC path, a volume GUID, a device).
std::optional<Text> DriveLetterForm(const Text& finalPath);

// Whether every name of a final path is kept as the system's own
// normalisation writes it: no component ends in a dot or a space, and
// normalising the path changes nothing. Anything that takes such a name by
// path would reach another folder ("C:\ProgramData." as "C:\ProgramData").
bool KeptAsNamed(FileSystem& files, const Text& path);

enum class Expect { File, Folder };

struct Resolved {
    Text path;                           // the final path, in drive-letter form
    std::unique_ptr<OpenedFile> handle;  // the last component, opened as asked
    bool refused = false;                // not a local path, a link, or the wrong kind
    std::uint32_t error = 0;             // otherwise, why a component could not be opened

    explicit operator bool() const { return handle != nullptr; }
};

// Resolves path: a local drive path, normalised, every component opened
// without following links and refused when it is a reparse point, each
// component's final path the child of the one before, the last of the
// expected kind (a file: no directory), and the final path kept as the system
// normalises names (no component ending in a dot or a space). Only the last
// component is opened for the purpose asked; the handle stays open in the
// result.
Resolved Resolve(FileSystem& files, const Text& path, Expect expect, OpenFor purpose);

}  // namespace uninstall
