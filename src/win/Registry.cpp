#include "win/Registry.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/Exceptions.h"

namespace win {
namespace {

constexpr char16_t kInvalidDataType[] = u"Invalid data type for '%s'";
constexpr char16_t kFailedToGetData[] = u"Failed to get data for '%s'";

using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);

// The system's deletion of an open key, which deletes a registry link itself:
// RegDeleteKeyExW opens the key by its name, and so would follow the link.
// Looked up once; ntdll is in every process.
NtDeleteKeyFn NtDeleteKey() {
    static const NtDeleteKeyFn fn = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        const FARPROC proc = ntdll ? ::GetProcAddress(ntdll, "NtDeleteKey") : nullptr;
        return reinterpret_cast<NtDeleteKeyFn>(reinterpret_cast<void*>(proc));
    }();
    return fn;
}

// The key at path below base as it is: a link is opened, not followed. When
// access is refused, opened for deletion alone.
UniqueKey OpenItself(HKEY base, const Text& path, REGSAM access) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(base, W(path), REG_OPTION_OPEN_LINK, access, &opened) == ERROR_SUCCESS ||
        ::RegOpenKeyExW(base, W(path), REG_OPTION_OPEN_LINK, DELETE, &opened) == ERROR_SUCCESS) {
        return UniqueKey(opened);
    }
    return UniqueKey();
}

// Deletes the key with its sub-keys, the deepest first, each sub-key from the
// highest index down. A link has no sub-keys of its own: it is deleted, and
// what it points to is never reached.
bool DeleteTree(HKEY base, const Text& path, REGSAM access) {
    const UniqueKey key = OpenItself(base, path, access);
    if (!key) return false;
    DWORD count = 0;
    DWORD longest = 0;
    if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> name(longest + 1);
        // Deleting a sub-key shifts only those after it.
        for (DWORD index = count; index-- > 0;) {
            DWORD length = static_cast<DWORD>(name.size());
            if (::RegEnumKeyExW(key.get(), index, name.data(), &length, nullptr, nullptr, nullptr,
                                nullptr) == ERROR_SUCCESS) {
                DeleteTree(key.get(), FromW(name.data(), length), access);
            }
        }
    }
    const NtDeleteKeyFn deleteKey = NtDeleteKey();
    return deleteKey && deleteKey(key.get()) == 0;
}

}  // namespace

std::optional<Text> ReadMachineText(const Text& key, const Text& name, REGSAM view) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, W(key), 0, KEY_QUERY_VALUE | view, &opened) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    const UniqueKey values(opened);
    // A REG_EXPAND_SZ would be expanded from the environment: its type is refused.
    constexpr DWORD kFlags = RRF_RT_REG_SZ | RRF_NOEXPAND;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        if (::RegGetValueW(values.get(), nullptr, W(name), kFlags, nullptr, nullptr, &size) !=
                ERROR_SUCCESS ||
            size < 2 * sizeof(wchar_t)) {
            return std::nullopt;
        }
        Text text(size / sizeof(wchar_t), u'\0');
        const LONG read =
            ::RegGetValueW(values.get(), nullptr, W(name), kFlags, nullptr, W(text), &size);
        if (read == ERROR_MORE_DATA) continue;  // it grew in between
        if (read != ERROR_SUCCESS) return std::nullopt;
        if (const auto end = text.find(u'\0'); end != Text::npos) text.resize(end);
        if (text.empty()) return std::nullopt;
        return text;
    }
    return std::nullopt;
}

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
    return DeleteTree(base, path, access_);
}

}  // namespace win
