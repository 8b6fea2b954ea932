#include "win/Registry.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/Reports.h"
#include "win/SystemLibrary.h"

namespace win {
namespace {

using NtDeleteKeyFn = LONG(NTAPI*)(HANDLE);
using NtQueryKeyFn = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);

constexpr int kKeyNameInformation = 3;
constexpr LONG kBufferOverflow = static_cast<LONG>(0x80000005);
constexpr LONG kBufferTooSmall = static_cast<LONG>(0xC0000023);

// The system's deletion of an open key, which deletes a registry link itself:
// RegDeleteKeyExW opens the key by its name, and so would follow the link.
NtDeleteKeyFn NtDeleteKey() {
    static const auto fn = LoadedFunction<NtDeleteKeyFn>(L"ntdll.dll", "NtDeleteKey");
    return fn;
}

// The key's full name in the system's namespace (\REGISTRY\USER\<sid>\...),
// which names where the key is, whatever link led to it. Needs no access
// right; empty when it cannot be read, as for a predefined key.
Text NameOf(HKEY key) {
    static const auto query = LoadedFunction<NtQueryKeyFn>(L"ntdll.dll", "NtQueryKey");
    if (!query) return Text();
    std::vector<BYTE> buffer(512);
    ULONG size = 0;
    LONG status = query(key, kKeyNameInformation, buffer.data(), buffer.size(), &size);
    if (status == kBufferOverflow || status == kBufferTooSmall) {
        buffer.resize(size);
        status = query(key, kKeyNameInformation, buffer.data(), buffer.size(), &size);
    }
    ULONG length = 0;  // in bytes, followed by the name without a null
    if (status != 0 || size < sizeof length || size > buffer.size()) return Text();
    std::memcpy(&length, buffer.data(), sizeof length);
    if (length > size - sizeof length) return Text();
    Text name(length / sizeof(char16_t), u'\0');
    std::memcpy(name.data(), buffer.data() + sizeof length, name.size() * sizeof(char16_t));
    return name;
}

bool SameName(const Text& a, const Text& b) {
    return ::CompareStringOrdinal(W(a), static_cast<int>(a.size()), W(b),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether a key opened as itself is a registry link: a link keeps its target
// in this value. Taken as one unless the value is seen to be missing.
bool IsLink(HKEY key) {
    return ::RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, nullptr, nullptr, nullptr) !=
           ERROR_FILE_NOT_FOUND;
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

// The sub-key named component of parent (whose name is parentName; empty for
// the hive's root, which is no link), opened as itself with access, and its
// own name. Null when the key found is not parent's own sub-key: a parent
// that became a link after it was checked (a link gets its target after it is
// made) leads the opening to a key that bears the target's name.
UniqueKey OpenBelow(HKEY parent, const Text& parentName, const Text& component, REGSAM access,
                    Text& name) {
    HKEY opened = nullptr;
    if (component.empty() || ::RegOpenKeyExW(parent, W(component), REG_OPTION_OPEN_LINK, access,
                                             &opened) != ERROR_SUCCESS) {
        return UniqueKey();
    }
    UniqueKey key(opened);
    name = NameOf(opened);
    if (name.empty() || (!parentName.empty() && !SameName(name, parentName + u'\\' + component))) {
        return UniqueKey();
    }
    return key;
}

// The key at path below base (named baseName), each component opened as itself
// relative to the one before, the last with access; baseName becomes the key's
// name. Null when any component is a registry link or was reached through one.
UniqueKey OpenWithoutLinks(HKEY base, Text& baseName, const Text& path, REGSAM access) {
    UniqueKey key;
    HKEY parent = base;
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find(u'\\', start);
        const bool last = end == Text::npos;
        Text name;
        UniqueKey next = OpenBelow(parent, baseName, path.substr(start, end - start),
                                   last ? access : KEY_QUERY_VALUE, name);
        if (!next || IsLink(next.get())) return UniqueKey();
        key = std::move(next);  // the parent is closed once its sub-key is open
        parent = key.get();
        baseName = std::move(name);
        if (last) return key;
        start = end + 1;
    }
}

// The sub-key named component of parent (named parentName), opened, or
// created when missing, as itself; its own name goes into name. Null when the
// key is a link or is not parent's own sub-key.
UniqueKey CreateBelow(HKEY parent, const Text& parentName, const Text& component, REGSAM access,
                      Text& name) {
    HKEY made = nullptr;
    if (component.empty() || ::RegCreateKeyExW(parent, W(component), 0, nullptr,
                                               REG_OPTION_NON_VOLATILE | REG_OPTION_OPEN_LINK,
                                               access, nullptr, &made, nullptr) != ERROR_SUCCESS) {
        return UniqueKey();
    }
    UniqueKey key(made);
    name = NameOf(made);
    if (name.empty() || IsLink(made) ||
        (!parentName.empty() && !SameName(name, parentName + u'\\' + component))) {
        return UniqueKey();
    }
    return key;
}

// The name of the key that a path starts from, for OpenBelow: empty for the
// hive's root. False when an open key's name cannot be read.
bool NameOfBase(HKEY base, HKEY root, Text& name) {
    name = base == root ? Text() : NameOf(base);
    return base == root || !name.empty();
}

// Deletes the open key with its sub-keys, the deepest first, each sub-key from
// the highest index down. A link has no sub-keys of its own: it is deleted,
// and what it points to is never reached.
bool DeleteTree(HKEY key, REGSAM access) {
    DWORD count = 0;
    DWORD longest = 0;
    if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> name(longest + 1);
        // Deleting a sub-key shifts only those after it.
        for (DWORD index = count; index-- > 0;) {
            DWORD length = static_cast<DWORD>(name.size());
            if (::RegEnumKeyExW(key, index, name.data(), &length, nullptr, nullptr, nullptr,
                                nullptr) == ERROR_SUCCESS) {
                if (const UniqueKey sub = OpenItself(key, FromW(name.data(), length), access)) {
                    DeleteTree(sub.get(), access);
                }
            }
        }
    }
    const NtDeleteKeyFn deleteKey = NtDeleteKey();
    return deleteKey && deleteKey(key) == 0;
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

base::Status TRegistry::OpenKey(const Text& key, bool canCreate) {
    Text path;
    const HKEY base = BaseKey(key, path);
    UniqueKey owned;
    if (canCreate) {
        const LONG created = ::RegCreateKeyExW(base, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                               access_, nullptr, owned.put(), nullptr);
        if (created != ERROR_SUCCESS) return base::Error::System(created);
    } else {
        Text name;
        if (!NameOfBase(base, root_, name)) return base::Error::Silent();
        owned = OpenWithoutLinks(base, name, path, access_);
        if (!owned) return base::Error::Silent();
    }
    CloseKey();  // base may be the current key: closed only once the new key is open
    current_ = std::move(owned);
    return {};
}

base::Result<Text> TRegistry::ReadString(const Text& name) {
    if (!current_) return Text();
    DWORD type = 0;
    DWORD size = 0;
    // No buffer: the type and the size only. Missing or empty reads as empty.
    const LONG probe = ::RegQueryValueExW(current_.get(), W(name), nullptr, &type, nullptr, &size);
    if (probe != ERROR_SUCCESS || size == 0) return Text();
    std::vector<BYTE> data(size);
    if (::RegQueryValueExW(current_.get(), W(name), nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
        return base::reports::FailedToGetData(name);
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return base::reports::InvalidDataType(name);
    }
    // Whole characters only: an odd last byte is dropped, never read past.
    Text text(size / sizeof(char16_t), u'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(char16_t));
    if (const auto end = text.find(u'\0'); end != Text::npos) text.resize(end);
    return text;
}

void TRegistry::CloseKey() noexcept { current_.reset(); }

base::Status TRegistry::CreateKey(const Text& key) {
    const Text path = !key.empty() && key.front() == u'\\' ? key.substr(1) : key;
    UniqueKey opened;
    HKEY parent = root_;
    Text parentName;  // the hive's root, which is no link
    for (std::size_t start = 0;;) {
        const std::size_t end = path.find(u'\\', start);
        const bool last = end == Text::npos;
        Text name;
        UniqueKey next = CreateBelow(parent, parentName, path.substr(start, end - start),
                                     last ? access_ : KEY_QUERY_VALUE | KEY_CREATE_SUB_KEY, name);
        if (!next) return base::Error::Silent();
        opened = std::move(next);
        parent = opened.get();
        parentName = std::move(name);
        if (last) break;
        start = end + 1;
    }
    CloseKey();
    current_ = std::move(opened);
    return {};
}

base::Status TRegistry::WriteString(const Text& name, const Text& text) {
    if (!current_) return base::Error::System(ERROR_INVALID_HANDLE);
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    const LONG written = ::RegSetValueExW(current_.get(), W(name), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    if (written != ERROR_SUCCESS) return base::Error::System(written);
    return {};
}

base::Result<StoredValue> TRegistry::SoleValue(std::size_t maxBytes) {
    if (!current_) return base::Error::System(ERROR_INVALID_HANDLE);
    DWORD subKeys = 0;
    DWORD values = 0;
    DWORD longestName = 0;
    if (::RegQueryInfoKeyW(current_.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr,
                           &values, &longestName, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subKeys != 0 || values != 1) {
        return base::Error::Silent();
    }
    std::vector<wchar_t> name(longestName + 1);
    DWORD nameLength = static_cast<DWORD>(name.size());
    StoredValue value;
    value.data.resize(maxBytes);
    DWORD size = static_cast<DWORD>(maxBytes);
    DWORD type = REG_NONE;
    // More data than maxBytes gives ERROR_MORE_DATA.
    const LONG read = ::RegEnumValueW(current_.get(), 0, name.data(), &nameLength, nullptr, &type,
                                      value.data.data(), &size);
    if (read != ERROR_SUCCESS) return base::Error::System(read);
    value.type = type;
    value.name = FromW(name.data(), nameLength);
    value.data.resize(size);
    return value;
}

base::Status TRegistry::DeleteKey(const Text& key) {
    Text path;
    const HKEY base = BaseKey(key, path);
    Text name;
    if (!NameOfBase(base, root_, name)) return base::Error::Silent();
    const std::size_t split = path.rfind(u'\\');
    UniqueKey parent;
    if (split != Text::npos) {
        parent = OpenWithoutLinks(base, name, path.substr(0, split), KEY_QUERY_VALUE);
        if (!parent) return base::Error::Silent();
    }
    const HKEY above = parent ? parent.get() : base;
    const Text leaf = split == Text::npos ? path : path.substr(split + 1);
    // The key itself is opened as itself: a link is deleted, not followed.
    Text own;
    UniqueKey target = OpenBelow(above, name, leaf, access_, own);
    if (!target) target = OpenBelow(above, name, leaf, DELETE, own);
    if (!target || !DeleteTree(target.get(), access_)) return base::Error::Silent();
    return {};
}

}  // namespace win
