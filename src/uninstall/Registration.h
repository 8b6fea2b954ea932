#pragma once

// The record of the clean-up still to do: a key of the program's own under
// HKEY_CURRENT_USER (kRecordKey), holding the InstallLocation text that the
// final clean-up uses. It is written before the registration is deleted and
// deleted once nothing it stands for is left (the install folder, the game
// data folder, the shortcut), so that an interrupted uninstall can be
// finished. Its text is as hostile as the registration's: the folder it
// names is resolved and judged at every use.

#include <cstddef>
#include <optional>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/Launcher.h"
#include "uninstall/ports/Registry.h"

namespace uninstall {

// The longest text a record holds, in characters: the longest path.
inline constexpr std::size_t kRecordMaxChars = 32767;

// Replaces the record with one holding installLocation alone; fails when it
// could not be written (a registry link on its way, no right to write).
base::Status WriteRecord(Registry& registry, const Text& installLocation);

// The record's text. A record that holds anything but one REG_SZ value
// InstallLocation of at most kRecordMaxChars characters and its terminating
// null (another type, more data, other values, a sub-key), or that is a
// registry link, is deleted and reads as none.
std::optional<Text> ReadRecord(Registry& registry);

// Deletes the record; a link is deleted itself.
void DeleteRecord(Registry& registry);

}  // namespace uninstall
