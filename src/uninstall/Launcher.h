#pragma once

// The launcher's facts, as its installer leaves them and as the program
// takes them, each in one place.

#include "base/Text.h"

namespace uninstall {

// The launcher's uninstall registration, under HKEY_CURRENT_USER.
inline const Text kEntryKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessarine";
inline const Text kDisplayIcon = u"DisplayIcon";
inline const Text kInstallLocation = u"InstallLocation";

// The record of the clean-up still to do, a key of the program's own under
// HKEY_CURRENT_USER, holding one value named kInstallLocation.
inline const Text kRecordKey = u"Software\\Tessarine Uninstaller";

// The game data folder in the user's roaming folder, and the shortcut on the
// user's desktop.
inline const Text kGameDataFolder = u"\\.minecraft";
inline const Text kDesktopShortcut = u"\\Tessarine.lnk";

// The product's community page.
inline const Text kCommunityAddress = u"https://vk.com/tessarine";

}  // namespace uninstall
