#include "win/Registry.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/Exceptions.h"

namespace win {
namespace {

const Text kInvalidDataType = u"Invalid data type for '%s'";
const Text kFailedToGetData = u"Failed to get data for '%s'";

constexpr REGSAM kViewBits = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

using DeleteKeyExFn = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

// RegDeleteKeyExW is missing from some older systems; looked up once.
DeleteKeyExFn DeleteKeyEx() {
    static const DeleteKeyExFn fn = [] {
        const HMODULE advapi = ::GetModuleHandleW(L"advapi32.dll");
        const FARPROC proc = advapi ? ::GetProcAddress(advapi, "RegDeleteKeyExW") : nullptr;
        return reinterpret_cast<DeleteKeyExFn>(reinterpret_cast<void*>(proc));
    }();
    return fn;
}

LONG DeleteSingleKey(HKEY base, const Text& path, REGSAM access) {
    if (const DeleteKeyExFn fn = DeleteKeyEx()) return fn(base, W(path), access & kViewBits, 0);
    return ::RegDeleteKeyW(base, W(path));
}

// Makes key the current key for its lifetime, then puts the previous one back
// (closing key), however the scope is left.
class CurrentKeyScope {
public:
    CurrentKeyScope(UniqueKey& current, HKEY key)
        : current_(current), previous_(std::move(current)) {
        current_ = UniqueKey(key);
    }
    ~CurrentKeyScope() { current_ = std::move(previous_); }
    CurrentKeyScope(const CurrentKeyScope&) = delete;
    CurrentKeyScope& operator=(const CurrentKeyScope&) = delete;

private:
    UniqueKey& current_;
    UniqueKey previous_;
};

}  // namespace

HKEY TRegistry::BaseKey(const Text& key, Text& path) const {
    if (!key.empty() && key.front() == u'\\') {
        path = key.substr(1);
        return root_;
    }
    path = key;
    return current_ ? current_.get() : root_;
}

bool TRegistry::OpenKey(const Text& key, bool canCreate) {
    Text path;
    const HKEY base = BaseKey(key, path);
    HKEY opened = nullptr;
    const LONG result = canCreate
                            ? ::RegCreateKeyExW(base, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                                access_, nullptr, &opened, nullptr)
                            : ::RegOpenKeyExW(base, W(path), 0, access_, &opened);
    if (result != ERROR_SUCCESS) return false;
    UniqueKey owned(opened);
    CloseKey();  // base may be the current key: closed only once the new key is open
    current_ = std::move(owned);
    return true;
}

Text TRegistry::ReadString(const Text& name) {
    if (!current_) return Text();
    DWORD type = 0;
    DWORD size = 0;
    // No buffer: the type and the size only. Missing or empty reads as empty.
    const LONG probe = ::RegQueryValueExW(current_.get(), W(name), nullptr, &type, nullptr, &size);
    if (probe != ERROR_SUCCESS || size == 0) return Text();
    std::vector<BYTE> data(size);
    if (::RegQueryValueExW(current_.get(), W(name), nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
        throw vcl::ERegistryException(vcl::Format(kFailedToGetData, name));
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        throw vcl::ERegistryException(vcl::Format(kInvalidDataType, name));
    }
    // Whole characters only: an odd last byte is dropped, never read past.
    Text text(size / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    if (const auto end = text.find(u'\0'); end != Text::npos) text.resize(end);
    return text;
}

void TRegistry::CloseKey() noexcept { current_.reset(); }

bool TRegistry::DeleteKey(const Text& key) {
    Text path;
    const HKEY base = BaseKey(key, path);
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(base, W(path), 0, access_, &opened) == ERROR_SUCCESS) {
        // base stays open: when it is the current key, the scope keeps it.
        CurrentKeyScope scope(current_, opened);
        DWORD count = 0;
        DWORD longest = 0;
        if (::RegQueryInfoKeyW(current_.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            std::vector<wchar_t> name(longest + 1);
            // From the highest index down: deleting a sub-key shifts only those after it.
            for (DWORD index = count; index-- > 0;) {
                DWORD length = static_cast<DWORD>(name.size());
                if (::RegEnumKeyExW(current_.get(), index, name.data(), &length, nullptr, nullptr,
                                    nullptr, nullptr) == ERROR_SUCCESS) {
                    DeleteKey(FromW(name.data(), length));
                }
            }
        }
    }
    return DeleteSingleKey(base, path, access_) == ERROR_SUCCESS;
}

}  // namespace win
