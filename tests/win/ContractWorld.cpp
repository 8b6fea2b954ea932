// The contract tables' worlds over Win32, in the sealed prefix that
// cmake/wine-run.sh made: files in a scratch folder of the test program's
// own, the drives and the home that the runner mapped inside the prefix
// (TSU_WINE_DRIVES, TSU_WINE_HOME), the file systems it mounted there
// (TSU_WINE_MOUNTS), and keys below HKEY_CURRENT_USER\Software\TsuTests.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "Support.h"
#include "World.h"
#include "adapters/RegistryEntry.h"
#include "adapters/Win32FileSystem.h"
#include "adapters/WineSide.h"
#include "win/NtFile.h"
#include "win/Registry.h"
#include "win/SizedText.h"

namespace contract {
namespace {

using wintest::EnvironmentVariable;
using wintest::Utf8;

// Any path in the form that takes it at any length and as written.
Text Long(const Text& path) { return u"\\\\?\\" + path; }

std::string Said(const char* call, DWORD error) {
    return std::string(call) + " failed with error " + std::to_string(error);
}

// Removes a tree this world made, read-only entries too, by names of any
// length; a link goes as an entry, never entered.
void RemoveAll(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(win::W(Long(path)));
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(win::W(Long(path)), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(win::W(Long(path)));
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW(win::W(Long(path) + u"\\*"), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const Text name = win::FromW(found.cFileName);
                if (name != u"." && name != u"..") RemoveAll(path + u'\\' + name);
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
    }
    ::RemoveDirectoryW(win::W(Long(path)));
}

System Running() { return adapters::OpenWineSide() ? System::Wine : System::Windows; }

// "a/b" as "a\b".
Text Backslashed(Text path) {
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
    return path;
}

template <typename Base>
class Win32Files : public Base {
public:
    ~Win32Files() override {
        for (auto made = made_.rbegin(); made != made_.rend(); ++made) RemoveAll(*made);
        RemoveAll(scratch_);
    }

    System Which() const override { return system_; }
    uninstall::FileSystem& Files() override { return files_; }
    Text Scratch() const override { return scratch_; }
    Text CurrentDirectory() const override { return wintest::CurrentDirectory(); }

    void MakeFolder(const Text& path) override {
        for (auto at = path.find(u'\\', 3); at != Text::npos; at = path.find(u'\\', at + 1)) {
            MakeOne(path.substr(0, at));
        }
        MakeOne(path);
        const DWORD attributes = ::GetFileAttributesW(win::W(Long(path)));
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            ADD_FAILURE() << "cannot make the folder " << Utf8(path);
        }
    }

    void MakeFile(const Text& path, std::uint32_t attributes) override {
        MakeFolder(path.substr(0, path.rfind(u'\\')));
        Remember(path);
        const win::UniqueFile file(::CreateFileW(win::W(Long(path)), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            ADD_FAILURE() << "cannot make the file " << Utf8(path) << ": error "
                          << ::GetLastError();
            return;
        }
        DWORD written = 0;
        ::WriteFile(file.get(), "x", 1, &written, nullptr);
        if (attributes && !::SetFileAttributesW(win::W(Long(path)), attributes)) {
            ADD_FAILURE() << "cannot set the attributes of " << Utf8(path);
        }
    }

    Unable MakeHardLink(const Text& link, const Text& file) override {
        Remember(link);
        if (!::CreateHardLinkW(win::W(Long(link)), win::W(Long(file)), nullptr)) {
            return Said("CreateHardLinkW", ::GetLastError());
        }
        return Unable();
    }

    Unable MakeLink(const Text& link, const Text& target, bool folder) override {
        Remember(link);
        const BOOLEAN made = ::CreateSymbolicLinkW(win::W(link), win::W(target),
                                                   folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(win::W(link));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return Unable();
        }
        RemoveAll(link);
        std::ostringstream why;
        why << "this system makes no symbolic link here: CreateSymbolicLinkW gave " << int(made)
            << " (error " << error << ") and no reparse point is there"
            << (system_ == System::Wine ? "; Wine 8's is a stub. The row runs on the fake" : "");
        return why.str();
    }

    // The folders cmake/wine-run.sh mounted two file systems of different
    // sizes at (tmpfs roots: both have index 1).
    Unable TwinVolumes(Text& first, Text& second) override {
        const Text error = EnvironmentVariable(u"TSU_WINE_MOUNT_ERROR");
        if (!error.empty()) return "the runner could not mount: " + Utf8(error);
        std::vector<Text> mounted;
        std::istringstream list(Utf8(EnvironmentVariable(u"TSU_WINE_MOUNTED")));
        for (std::string dir; list >> dir;)
            mounted.push_back(PrefixPath(Text(dir.begin(), dir.end())));
        if (mounted.size() != 2) {
            return "the runner mounted no two file systems in the prefix (TSU_WINE_MOUNTS)";
        }
        first = mounted[0];
        second = mounted[1];
        return Unable();
    }

    Text ShortPath(const Text& path) override {
        auto shortPath = win::ReadSized([&path](wchar_t* buffer, DWORD size) {
            return ::GetShortPathNameW(win::W(path), buffer, size);
        });
        return shortPath ? *std::move(shortPath) : path;
    }

    std::optional<std::uint32_t> AttributesOf(const Text& path) override {
        const DWORD attributes = ::GetFileAttributesW(win::W(Long(path)));
        if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
        return attributes;
    }

    std::optional<std::string> ContentOf(const Text& path) override {
        const win::UniqueFile file(::CreateFileW(win::W(Long(path)), GENERIC_READ, win::kShareAll,
                                                 nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) return std::nullopt;
        std::string content;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got) {
            content.append(buffer, got);
        }
        return content;
    }

protected:
    Win32Files() {
        wintest::RequireSealedPrefix();
        static int worlds = 0;
        const Text module = wintest::ModulePath();
        const std::string number = std::to_string(++worlds);
        scratch_ = module.substr(0, module.rfind(u'\\')) + u"\\scratch\\contract-" +
                   Text(number.begin(), number.end());
        RemoveAll(scratch_);
        wintest::MakeFolders(scratch_);
    }

    // A folder of the prefix, named by its path relative to the prefix: on
    // C: when it lies in drive_c, by its Unix name otherwise.
    static Text PrefixPath(const Text& relative) {
        if (relative.starts_with(u"drive_c/")) return u"C:\\" + Backslashed(relative.substr(8));
        return u"\\\\?\\unix" + Backslashed(EnvironmentVariable(u"TSU_PREFIX") + u'/' + relative);
    }

private:
    void MakeOne(const Text& path) {
        if (::GetFileAttributesW(win::W(Long(path))) != INVALID_FILE_ATTRIBUTES) return;
        Remember(path);
        ::CreateDirectoryW(win::W(Long(path)), nullptr);
    }

    // What is made outside the scratch folder is removed at the end too.
    void Remember(const Text& path) {
        if (!path.starts_with(scratch_ + u'\\')) made_.push_back(path);
    }

    const System system_ = Running();
    adapters::Win32FileSystem files_;
    Text scratch_;
    std::vector<Text> made_;
};

class Win32FileWorld final : public Win32Files<FileWorld> {};

// The drives that the runner mapped: D: at the stand-in home, E: at its
// Games folder, as links "../DIR" in the prefix's dosdevices.
class Win32WineWorld final : public Win32Files<WineWorld> {
public:
    static std::unique_ptr<WineWorld> Make(Unable& why) {
        const Text home = EnvironmentVariable(u"TSU_WINE_HOME");
        const auto drives = wintest::MappedDrives();
        const auto dirOf = [&drives](char16_t letter) {
            for (const auto& [mapped, dir] : drives) {
                if (mapped == letter) return dir;
            }
            return Text();
        };
        if (!adapters::OpenWineSide()) {
            why = "not under Wine";
        } else if (home.empty() || dirOf(u'D') != home || dirOf(u'E') != home + u"/Games") {
            why =
                "the runner mapped no D: at a stand-in home and E: at its Games folder "
                "(TSU_WINE_HOME, TSU_WINE_DRIVES)";
        } else {
            return std::unique_ptr<WineWorld>(new Win32WineWorld(home));
        }
        return nullptr;
    }

    uninstall::WineSide& Wine() override { return *wine_; }
    Text HomeUnixPath() const override { return EnvironmentVariable(u"TSU_PREFIX") + u'/' + home_; }
    Text LinkWritten(char16_t letter) const override {
        return u"../" + (letter == u'D' ? home_ : home_ + u"/Games");
    }
    void SetVariable(const Text& name, const std::optional<Text>& value) override {
        ::SetEnvironmentVariableW(win::W(name), value ? win::W(*value) : nullptr);
    }

private:
    explicit Win32WineWorld(Text home) : home_(std::move(home)) {}

    Text home_;  // relative to the prefix
    std::unique_ptr<uninstall::WineSide> wine_ = adapters::OpenWineSide();
};

// The key's name in the system's own namespace: \REGISTRY\USER\<sid>\...
Text NativeName(const Text& key) {
    using QueryKeyFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryKeyFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
    HKEY opened = nullptr;
    if (!query ||
        ::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(key), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return Text();
    }
    const win::UniqueKey owned(opened);
    std::vector<BYTE> buffer(4096);
    ULONG size = 0;
    // KeyNameInformation (3): a length in bytes, then the name.
    if (query(opened, 3, buffer.data(), static_cast<ULONG>(buffer.size()), &size) != 0) {
        return Text();
    }
    ULONG length = 0;
    std::memcpy(&length, buffer.data(), sizeof length);
    Text name(length / sizeof(char16_t), u'\0');
    std::memcpy(name.data(), buffer.data() + sizeof length, length);
    return name;
}

class Win32RegistryWorld final : public RegistryWorld {
public:
    Win32RegistryWorld() {
        wintest::RequireSealedPrefix();
        Clear();
        MakeKey(Scratch());
    }
    ~Win32RegistryWorld() override { Clear(); }

    System Which() const override { return system_; }
    std::unique_ptr<uninstall::Registry> Accessor() override {
        return std::make_unique<adapters::RegistryEntry>();
    }
    Text Scratch() const override { return u"Software\\TsuTests\\Contract"; }

    void MakeKey(const Text& key) override {
        HKEY made = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(key), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot make the key " << Utf8(key);
            return;
        }
        ::RegCloseKey(made);
    }

    void SetValue(const Text& key, const uninstall::StoredValue& value) override {
        HKEY made = nullptr;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(key), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot make the key " << Utf8(key);
            return;
        }
        const win::UniqueKey owned(made);
        if (::RegSetValueExW(made, win::W(value.name), 0, value.type, value.data.data(),
                             static_cast<DWORD>(value.data.size())) != ERROR_SUCCESS) {
            ADD_FAILURE() << "cannot store the value " << Utf8(value.name);
        }
    }

    std::optional<uninstall::StoredValue> ValueOf(const Text& key, const Text& name) override {
        const auto raw = wintest::ReadRawValue(HKEY_CURRENT_USER, key, name);
        if (!raw) return std::nullopt;
        return uninstall::StoredValue{
            name, raw->type, std::vector<std::uint8_t>(raw->data.begin(), raw->data.end())};
    }

    bool KeyExists(const Text& key) override {
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(key), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE,
                            &opened) != ERROR_SUCCESS) {
            return false;
        }
        ::RegCloseKey(opened);
        return true;
    }

    // A link holds its target's native name, without a terminating null, in
    // SymbolicLinkValue; it counts as made when its path leads there.
    Unable MakeLink(const Text& link, const Text& target) override {
        const Text native = NativeName(target);
        if (native.empty()) return "the target's native name cannot be read";
        HKEY created = nullptr;
        const LONG made =
            ::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(link), 0, nullptr, REG_OPTION_CREATE_LINK,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &created, nullptr);
        if (made != ERROR_SUCCESS) return Said("RegCreateKeyExW(REG_OPTION_CREATE_LINK)", made);
        const win::UniqueKey owned(created);
        const LONG set = ::RegSetValueExW(created, L"SymbolicLinkValue", 0, REG_LINK,
                                          reinterpret_cast<const BYTE*>(native.data()),
                                          static_cast<DWORD>(native.size() * sizeof(char16_t)));
        if (set != ERROR_SUCCESS) return Said("RegSetValueExW(SymbolicLinkValue)", set);
        if (NativeName(link) != native) {
            return "this system does not follow the registry link it made";
        }
        return Unable();
    }

private:
    void Clear() { base::Ignore(win::TRegistry().DeleteKey(u"\\" + Scratch())); }

    const System system_ = Running();
};

}  // namespace

std::unique_ptr<FileWorld> MakeFileWorld() { return std::make_unique<Win32FileWorld>(); }

std::unique_ptr<WineWorld> MakeWineWorld(Unable& why) { return Win32WineWorld::Make(why); }

std::unique_ptr<RegistryWorld> MakeRegistryWorld() {
    return std::make_unique<Win32RegistryWorld>();
}

}  // namespace contract
