#pragma once

// The copy that removes the program's own folder ends by scheduling its own
// removal. The restart's deletion takes it only from an administrator; for a
// standard user the private folder goes at the user's next logon instead: a
// value under the user's own RunOnce key starts the system's command
// processor, with the user's own rights, for that folder and nothing else.

#include <optional>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/ports/LaterRemoval.h"

namespace uninstall {

// The value that removes folder: named after the folder, so that each
// private folder has its own, and running
// "<system directory>\cmd.exe" /d /v:off /c rd /s /q "<folder>". Nullopt for
// a folder or system directory that is no local drive path, is a drive's
// root, or holds what cannot stand between double quotes on a command line
// (a '"', or a '%' that the command processor would expand).
std::optional<RunOnceValue> LogonRemoval(const Text& systemDirectory, const Text& folder);

// The copy's image and then its private folder at the next restart; when the
// system refuses either, the folder at the user's next logon, unless this
// process is elevated: its folder is then the administrators' alone, which
// the user's own command could not remove, and the value would go into a key
// that the user's programs can redirect. Fails when the folder's removal is
// not scheduled.
base::Status ScheduleCopyRemoval(LaterRemoval& later, bool elevated, const Text& systemDirectory,
                                 const Text& image, const Text& folder);

}  // namespace uninstall
