#include "adapters/LaterRemoval.h"

#include "win/Handles.h"
#include "win/Win.h"

namespace adapters {
namespace {

constexpr char16_t kRunOnceKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

}  // namespace

base::Status Win32LaterRemoval::AtRestart(const Text& path) {
    if (!::MoveFileExW(win::W(path), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) return win::LastError();
    return {};
}

base::Status Win32LaterRemoval::AtLogon(const uninstall::RunOnceValue& value) {
    win::UniqueKey key;
    LONG result =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<const wchar_t*>(kRunOnceKey), 0,
                          nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (result == ERROR_SUCCESS) {
        const auto bytes = static_cast<DWORD>((value.command.size() + 1) * sizeof(char16_t));
        result = ::RegSetValueExW(key.get(), win::W(value.name), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(value.command.c_str()), bytes);
    }
    if (result != ERROR_SUCCESS) return base::Error::System(result);
    return {};
}

}  // namespace adapters
