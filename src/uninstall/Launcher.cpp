#include "uninstall/Launcher.h"

namespace uninstall {

const Text kEntryKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessarine";
const Text kUserHive = u"HKEY_CURRENT_USER\\";
const Text kDisplayIcon = u"DisplayIcon";
const Text kInstallLocation = u"InstallLocation";
const Text kRecordKey = u"Software\\Tessarine Uninstaller";
const Text kGameDataFolder = u"\\.minecraft";
const Text kDesktopShortcut = u"\\Tessarine.lnk";
const Text kCommunityAddress = u"https://vk.com/tessarine";

Text RegisteredPath(Text value) {
    const auto quote = u'"';
    if (value.size() >= 2 && value.front() == quote && value.back() == quote &&
        value.find(quote, 1) == value.size() - 1) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace uninstall
