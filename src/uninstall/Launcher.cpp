#include "uninstall/Launcher.h"

namespace uninstall {

const Text kEntryKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessarine";
const Text kDisplayIcon = u"DisplayIcon";
const Text kInstallLocation = u"InstallLocation";
const Text kRecordKey = u"Software\\Tessarine Uninstaller";
const Text kGameDataFolder = u"\\.minecraft";
const Text kDesktopShortcut = u"\\Tessarine.lnk";
const Text kCommunityAddress = u"https://vk.com/tessarine";

}  // namespace uninstall
