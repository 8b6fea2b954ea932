#pragma once

// The launcher's facts, as its installer leaves them and as the program
// takes them, each in one place. Defined once in Launcher.cpp: an inline
// text would be made in every file that uses it, behind a guard of its own.

#include "base/Text.h"

namespace uninstall {

// The user's hive as the log names its keys.
extern const Text kUserHive;

// The launcher's uninstall registration, under HKEY_CURRENT_USER.
extern const Text kEntryKey;
extern const Text kDisplayIcon;
extern const Text kInstallLocation;

// A registration's path as its installer meant it: one that is wholly one
// pair of double quotes around a path is that path (no file name holds a
// double quote); every other text as it stands, an icon index, a variable
// or a lone quote included, for the checks to refuse.
Text RegisteredPath(Text value);

// The record of the clean-up still to do, a key of the program's own under
// HKEY_CURRENT_USER, holding one value named kInstallLocation.
extern const Text kRecordKey;

// The game data folder in the user's roaming folder, and the shortcut on the
// user's desktop.
extern const Text kGameDataFolder;
extern const Text kDesktopShortcut;

// The product's community page.
extern const Text kCommunityAddress;

}  // namespace uninstall
