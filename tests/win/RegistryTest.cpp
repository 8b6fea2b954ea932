// The registry accessor over the real registry of a sealed prefix. Values are
// seeded from outside the program by reg.exe where a .reg file can say them;
// the few that reg.exe stores differently from the file are written here.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "Results.h"
#include "Support.h"
#include "adapters/RegistryEntry.h"
#include "base/ScopeExit.h"
#include "uninstall/Registration.h"
#include "win/Registry.h"

namespace {

using wintest::KeyExists;
using wintest::ReadRawValue;

const Text kTestRoot = u"Software\\TsuTests";
const Text kSeeded = kTestRoot + u"\\Seeded";
const Text kScratch = kTestRoot + u"\\Scratch";
const Text kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

const Text kEmbeddedNull = Text(u"C:\\Games\\Tessarine.exe") + u'\0' + u"garbage" + u'\0';
const Text kExpandable = u"%SystemDrive%\\Games\\Tessarine.exe";
const Text kCyrillic = u"C:\\Игры\\Тессарин";

// The bytes of a text as .reg hex data: "43,00,3a,00".
Text Hex(const Text& text) {
    static const char16_t digits[] = u"0123456789abcdef";
    Text hex;
    for (char16_t c : text) {
        for (unsigned byte : {c & 0xFFu, (c >> 8) & 0xFFu}) {
            if (!hex.empty()) hex += u',';
            hex += digits[byte >> 4];
            hex += digits[byte & 0xF];
        }
    }
    return hex;
}

Text RegText(const Text& text) {
    Text escaped;
    for (char16_t c : text) {
        if (c == u'\\' || c == u'"') escaped += u'\\';
        escaped += c;
    }
    return u'"' + escaped + u'"';
}

void SetRawValue(const Text& key, const Text& name, DWORD type, const std::vector<BYTE>& data) {
    HKEY opened = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(key), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    const win::UniqueKey owned(opened);
    ASSERT_EQ(::RegSetValueExW(opened, win::W(name), 0, type, data.data(),
                               static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
}

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD values = 0;
};

std::optional<KeyInfo> InfoOf(const Text& key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(key), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const win::UniqueKey owned(opened);
    KeyInfo info;
    if (::RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &info.subKeys, nullptr, nullptr,
                           &info.values, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return info;
}

bool IsOpenHandle(HKEY key) {
    return ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr) != ERROR_INVALID_HANDLE;
}

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { wintest::DeleteTree(HKEY_CURRENT_USER, kScratch); }
    void TearDown() override { wintest::DeleteTree(HKEY_CURRENT_USER, kScratch); }
};

TEST_F(RegistryTest, StartsWithNoKeyAndWritesUnderTheCurrentUsersHive) {
    win::TRegistry registry;
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kScratch));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kScratch));
    // Opened for writing as well as reading.
    const Text value = u"written";
    EXPECT_EQ(::RegSetValueExW(registry.CurrentKey(), L"Probe", 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(testkit::ValueOf(registry.ReadString(u"Probe")), value);
}

TEST_F(RegistryTest, OpenKeyCreatesAMissingKeyEmptyWithTheKeysAboveIt) {
    const Text leaf = kScratch + u"\\Microsoft\\Uninstall\\Tessarine";
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kScratch));
    {
        win::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(leaf, true));
        EXPECT_NE(registry.CurrentKey(), nullptr);
        EXPECT_EQ(testkit::ValueOf(registry.ReadString(uninstall::kDisplayIcon)), u"");
    }
    for (const Text& key :
         {kScratch, kScratch + u"\\Microsoft", kScratch + u"\\Microsoft\\Uninstall"}) {
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key)) << wintest::Utf8(key);
    }
    const auto info = InfoOf(leaf);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subKeys, 0u);
    EXPECT_EQ(info->values, 0u);

    // A persistent key: a volatile one would refuse a persistent child.
    HKEY child = nullptr;
    EXPECT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(leaf + u"\\Child"), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &child, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(child);
}

TEST_F(RegistryTest, OpenKeyWithoutCreationLeavesAMissingKeyMissingAndReadsNothing) {
    win::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(kScratch + u"\\Tessarine", false));
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    EXPECT_EQ(testkit::ValueOf(registry.ReadString(uninstall::kDisplayIcon)), u"");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kScratch));
}

TEST_F(RegistryTest, RelativePathsStartFromTheCurrentKeyUntilItIsClosed) {
    win::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kScratch, true));
    ASSERT_TRUE(registry.OpenKey(u"Child", true));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kScratch + u"\\Child"));
    // A leading backslash starts from the root even with a key open.
    EXPECT_TRUE(registry.OpenKey(u"\\" + kScratch, false));
    registry.CloseKey();
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    EXPECT_FALSE(registry.OpenKey(u"Child", false));
    EXPECT_TRUE(registry.OpenKey(kScratch + u"\\Child", false));
}

class SeededRegistryTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        wintest::DeleteTree(HKEY_CURRENT_USER, kSeeded);
        const Text key = u"[HKEY_CURRENT_USER\\" + kSeeded + u"]\r\n";
        wintest::ImportRegistryFile(u"Windows Registry Editor Version 5.00\r\n\r\n" + key +
                                    u"\"DisplayIcon\"=dword:00000001\r\n"
                                    u"\"InstallLocation\"=hex(7):" +
                                    Hex(Text(u"C:\\Games") + u'\0' + u'\0') +
                                    u"\r\n"
                                    u"\"Blob\"=hex:01,02,03\r\n"
                                    u"\"Empty\"=hex(1):\r\n"
                                    u"\"JustNull\"=\"\"\r\n"
                                    u"\"EmbeddedNull\"=hex(1):" +
                                    Hex(kEmbeddedNull) +
                                    u"\r\n"
                                    u"\"Expandable\"=hex(2):" +
                                    Hex(kExpandable + u'\0') +
                                    u"\r\n"
                                    u"\"Cyrillic\"=" +
                                    RegText(kCyrillic) + u"\r\n\r\n");
        // reg.exe adds a terminator to text data without one and garbles an
        // odd byte count: these two go in directly.
        SetRawValue(kSeeded, u"Unterminated", REG_SZ, {'a', 0, 'b', 0});
        SetRawValue(kSeeded, u"OddLength", REG_SZ, {'a', 0, 'b', 0, 'c'});
    }
};

TEST_F(SeededRegistryTest, ReadsTextsAsStoredUpToTheFirstNull) {
    const struct {
        Text name;
        DWORD type;
        std::size_t rawBytes;
        Text expected;
    } cases[] = {
        {u"Empty", REG_SZ, 0, u""},
        {u"JustNull", REG_SZ, 2, u""},
        {u"EmbeddedNull", REG_SZ, kEmbeddedNull.size() * 2, u"C:\\Games\\Tessarine.exe"},
        {u"Expandable", REG_EXPAND_SZ, (kExpandable.size() + 1) * 2, kExpandable},
        {u"Cyrillic", REG_SZ, (kCyrillic.size() + 1) * 2, kCyrillic},
        {u"Unterminated", REG_SZ, 4, u"ab"},
        {u"OddLength", REG_SZ, 5, u"ab"},
    };
    win::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kSeeded, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::Utf8(c.name));
        const auto raw = ReadRawValue(HKEY_CURRENT_USER, kSeeded, c.name);
        ASSERT_TRUE(raw) << "not seeded";
        ASSERT_EQ(raw->type, c.type) << "seeded with another type";
        ASSERT_EQ(raw->data.size(), c.rawBytes) << "seeded with other data";
        EXPECT_EQ(testkit::ValueOf(registry.ReadString(c.name)), c.expected);
    }
    EXPECT_EQ(testkit::ValueOf(registry.ReadString(u"Missing")), u"");
}

TEST_F(SeededRegistryTest, DataThatIsNotTextRaisesNamingTheValue) {
    const struct {
        Text name;
        DWORD type;
    } cases[] = {
        {u"DisplayIcon", REG_DWORD},
        {u"InstallLocation", REG_MULTI_SZ},
        {u"Blob", REG_BINARY},
    };
    win::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kSeeded, false));
    for (const auto& c : cases) {
        SCOPED_TRACE(wintest::Utf8(c.name));
        const auto raw = ReadRawValue(HKEY_CURRENT_USER, kSeeded, c.name);
        ASSERT_TRUE(raw) << "not seeded";
        ASSERT_EQ(raw->type, c.type) << "seeded with another type";
        EXPECT_EQ(testkit::ErrorOf(registry.ReadString(c.name)),
                  u"Invalid data type for '" + c.name + u"'");
    }
    // The accessor is still usable after a report.
    EXPECT_EQ(testkit::ValueOf(registry.ReadString(u"Expandable")), kExpandable);
}

// Five sub-keys with two each below them, values everywhere: deleting from a
// low index up would skip every other sub-key.
Text TreeRegFile(const Text& entry) {
    Text reg = u"Windows Registry Editor Version 5.00\r\n\r\n";
    const auto key = [&](const Text& path, const Text& value) {
        reg += u"[HKEY_CURRENT_USER\\" + path + u"]\r\n\"Value\"=" + RegText(value) +
               u"\r\n\"Number\"=dword:00000005\r\n\r\n";
    };
    key(kScratch + u"\\Uninstall", u"stays");
    key(kScratch + u"\\Uninstall\\Other", u"stays");
    key(entry, u"C:\\Games\\Tessarine\\Tessarine.exe");
    for (char16_t i = u'0'; i < u'5'; ++i) {
        const Text sub = entry + u"\\Sub" + i;
        key(sub, u"level one");
        key(sub + u"\\Deeper A", u"level two");
        key(sub + u"\\Deeper B", u"level two");
    }
    return reg;
}

TEST_F(RegistryTest, DeleteKeyRemovesATreeTwoLevelsDeepAndKeepsTheKeysAbove) {
    const Text entry = kScratch + u"\\Uninstall\\Tessarine";
    wintest::ImportRegistryFile(TreeRegFile(entry));
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, entry + u"\\Sub4\\Deeper B"));
    ASSERT_EQ(InfoOf(entry)->subKeys, 5u);

    win::TRegistry registry;
    EXPECT_TRUE(registry.DeleteKey(entry));

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, entry));
    const auto above = InfoOf(kScratch + u"\\Uninstall");
    ASSERT_TRUE(above);
    EXPECT_EQ(above->subKeys, 1u);
    EXPECT_EQ(above->values, 2u);
    EXPECT_EQ(InfoOf(kScratch + u"\\Uninstall\\Other")->values, 2u);
    EXPECT_EQ(registry.CurrentKey(), nullptr);
}

TEST_F(RegistryTest, DeleteKeyOfAMissingKeyGivesFalse) {
    win::TRegistry registry;
    EXPECT_FALSE(registry.DeleteKey(kScratch + u"\\Tessarine"));
}

TEST_F(RegistryTest, DeleteKeyPutsTheCurrentKeyBack) {
    wintest::ImportRegistryFile(TreeRegFile(kScratch + u"\\Uninstall\\Tessarine"));
    win::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kScratch + u"\\Uninstall", false));
    const HKEY current = registry.CurrentKey();

    EXPECT_TRUE(registry.DeleteKey(u"Tessarine"));  // relative to the current key

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kScratch + u"\\Uninstall\\Tessarine"));
    EXPECT_EQ(registry.CurrentKey(), current);
    EXPECT_EQ(testkit::ValueOf(registry.ReadString(u"Value")), u"stays");
}

TEST_F(RegistryTest, TheEntryDeletedByItsFullPathLeavesTheUninstallKey) {
    const bool hadUninstallKey = KeyExists(HKEY_CURRENT_USER, kUninstallKey);
    const ScopeExit restore([&] {
        if (!hadUninstallKey) wintest::DeleteTree(HKEY_CURRENT_USER, kUninstallKey);
    });
    wintest::ImportRegistryFile(
        u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + uninstall::kEntryKey +
        u"]\r\n\"InstallLocation\"=" + RegText(kCyrillic) + u"\r\n\r\n");
    const auto registries = adapters::MakeRegistryFactory();
    {
        auto registry = registries();
        const auto entry = registry->OpenKey(uninstall::kEntryKey);
        ASSERT_TRUE(entry->IsOpen());
        EXPECT_EQ(testkit::ValueOf(entry->ReadString(uninstall::kInstallLocation)), kCyrillic);
    }
    {
        auto registry = registries();
        const auto open = registry->OpenKey(kUninstallKey);  // a key open elsewhere
        ASSERT_TRUE(open->IsOpen());
        EXPECT_TRUE(registry->DeleteKey(uninstall::kEntryKey));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, uninstall::kEntryKey));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kUninstallKey));
}

// A fresh prefix has the keys down to CurrentVersion but no Uninstall key: a
// run without the registration must leave it so.
TEST_F(RegistryTest, NoRegistrationCreatesNeitherTheEntryNorAMissingKeyAboveIt) {
    const Text currentVersion = u"Software\\Microsoft\\Windows\\CurrentVersion";
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, currentVersion));
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kUninstallKey)) << "the prefix has an Uninstall key";
    const auto before = InfoOf(currentVersion);
    {
        auto registry = adapters::MakeRegistryFactory()();
        {
            const auto entry = registry->OpenKey(uninstall::kEntryKey);
            EXPECT_FALSE(entry->IsOpen());
            EXPECT_EQ(testkit::ValueOf(entry->ReadString(uninstall::kDisplayIcon)), u"");
            EXPECT_EQ(testkit::ValueOf(entry->ReadString(uninstall::kInstallLocation)), u"");
        }
        EXPECT_FALSE(registry->DeleteKey(uninstall::kEntryKey));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kUninstallKey));
    EXPECT_EQ(InfoOf(currentVersion)->subKeys, before->subKeys);
}

TEST_F(RegistryTest, ReleasesEveryKeyItOpenedOnEveryWayOut) {
    const Text entry = kScratch + u"\\Uninstall\\Tessarine";
    wintest::ImportRegistryFile(TreeRegFile(entry));
    SetRawValue(entry, uninstall::kDisplayIcon, REG_DWORD, {1, 0, 0, 0});

    const struct {
        const char* path;
        std::function<void(win::TRegistry&)> run;
    } cases[] = {
        {"closed",
         [&](win::TRegistry& r) {
             base::Ignore(r.OpenKey(entry, true));
             r.CloseKey();
         }},
        {"left open", [&](win::TRegistry& r) { base::Ignore(r.OpenKey(entry, true)); }},
        {"reopened",
         [&](win::TRegistry& r) {
             base::Ignore(r.OpenKey(entry, true));
             base::Ignore(r.OpenKey(u"Sub1", true));
         }},
        {"reporting",
         [&](win::TRegistry& r) {
             base::Ignore(r.OpenKey(entry, true));
             EXPECT_EQ(testkit::ErrorOf(r.ReadString(uninstall::kDisplayIcon)),
                       u"Invalid data type for 'DisplayIcon'");
         }},
        {"deleting a tree",
         [&](win::TRegistry& r) {
             base::Ignore(r.OpenKey(kScratch, false));
             EXPECT_TRUE(r.DeleteKey(u"\\" + entry));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int before = wintest::OwnHandleCount();
        ASSERT_GT(before, 0) << "the handle table cannot be read";
        HKEY held = nullptr;
        {
            win::TRegistry registry;
            c.run(registry);
            held = registry.CurrentKey();
        }
        EXPECT_EQ(wintest::OwnHandleCount(), before);
        if (held) {
            EXPECT_FALSE(IsOpenHandle(held));
        }
    }
}

}  // namespace

// Registry links, which any program of the user can make: the entry, or a key
// above it, that is a link to another key reads as no entry and deletes
// nothing there; a key of the entry that is a link is deleted itself. What a
// link points to stays.
class RegistryLinkTest : public RegistryTest {
protected:
    // The key's name in the system's own namespace: \REGISTRY\USER\<sid>\...
    static Text NativeName(const Text& key) {
        using QueryKeyFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
        const auto query = reinterpret_cast<QueryKeyFn>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
        HKEY opened = nullptr;
        if (!query || ::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(key), 0, KEY_READ, &opened) !=
                          ERROR_SUCCESS) {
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

    // Makes link (below HKCU) a registry link to target.
    static void MakeLink(const Text& link, const Text& target) {
        const Text native = NativeName(target);
        ASSERT_FALSE(native.empty());
        HKEY created = nullptr;
        ASSERT_EQ(
            ::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(link), 0, nullptr, REG_OPTION_CREATE_LINK,
                              KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &created, nullptr),
            ERROR_SUCCESS);
        const win::UniqueKey owned(created);
        // The target's name without a terminating null.
        ASSERT_EQ(::RegSetValueExW(created, L"SymbolicLinkValue", 0, REG_LINK,
                                   reinterpret_cast<const BYTE*>(native.data()),
                                   static_cast<DWORD>(native.size() * sizeof(char16_t))),
                  ERROR_SUCCESS);
    }

    // A value of key opened in one call with the given options, as a single
    // RegOpenKeyExW of the whole path would read it.
    static Text ReadInOneOpen(const Text& key, const Text& name, DWORD options) {
        HKEY opened = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(key), options, KEY_READ, &opened) !=
            ERROR_SUCCESS) {
            return Text();
        }
        const win::UniqueKey owned(opened);
        std::vector<wchar_t> data(512);
        DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        if (::RegQueryValueExW(opened, win::W(name), nullptr, nullptr,
                               reinterpret_cast<BYTE*>(data.data()), &size) != ERROR_SUCCESS) {
            return Text();
        }
        return win::FromW(data.data());
    }

    // The status of NtQueryKey(KeyFlagsInformation), which is reserved for the
    // system: what a link check by the key's flags would meet.
    static LONG QueryKeyFlags(HKEY key) {
        using QueryKeyFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
        const auto query = reinterpret_cast<QueryKeyFn>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
        ULONG flags[4] = {};
        ULONG size = 0;
        return query ? query(key, 5, flags, sizeof flags, &size) : -1;
    }

    // Gives a link its target and takes it away, until stopped.
    struct Flipper {
        HKEY link;
        Text target;
        std::atomic<bool> stop{false};

        static DWORD WINAPI Run(void* self) {
            auto& f = *static_cast<Flipper*>(self);
            while (!f.stop) {
                ::RegSetValueExW(f.link, L"SymbolicLinkValue", 0, REG_LINK,
                                 reinterpret_cast<const BYTE*>(f.target.data()),
                                 static_cast<DWORD>(f.target.size() * sizeof(char16_t)));
                ::RegDeleteValueW(f.link, L"SymbolicLinkValue");
            }
            return 0;
        }
    };

    void SetUp() override {
        RegistryTest::SetUp();
        wintest::ImportRegistryFile(
            u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\" + kTarget +
            u"]\r\n\"Value\"=\"kept\"\r\n\r\n[HKEY_CURRENT_USER\\" + kTarget +
            u"\\Deep]\r\n\"Value\"=\"kept\"\r\n");
        ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, kTarget + u"\\Deep"));
    }

    // A link that a test left would stop the tree's removal by name.
    void TearDown() override {
        base::Ignore(win::TRegistry().DeleteKey(kScratch));
        RegistryTest::TearDown();
    }

    void ExpectTargetIntact() {
        EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kTarget + u"\\Deep"));
        const auto info = InfoOf(kTarget);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->subKeys, 1u);
        EXPECT_EQ(info->values, 1u);
    }

    const Text kTarget = kScratch + u"\\Other program";
    const Text kEntry = kScratch + u"\\Uninstall\\Tessarine";
};

TEST_F(RegistryLinkTest, ALinkBelowTheEntryChangesNothingForReadingAndIsDeletedNotFollowed) {
    wintest::ImportRegistryFile(TreeRegFile(kEntry));
    MakeLink(kEntry + u"\\Sub2\\Linked", kTarget);
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, kEntry + u"\\Sub2\\Linked\\Deep"))
        << "the link is not followed: this system makes no registry links";

    win::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kEntry, false));
    EXPECT_EQ(testkit::ValueOf(registry.ReadString(u"Value")),
              u"C:\\Games\\Tessarine\\Tessarine.exe");
    registry.CloseKey();
    EXPECT_TRUE(registry.DeleteKey(kEntry));

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kEntry));
    ExpectTargetIntact();
}

TEST_F(RegistryLinkTest, AnEntryThatIsALinkReadsAsNoEntryAndIsDeletedItself) {
    MakeLink(kEntry, kTarget);
    ASSERT_EQ(ReadInOneOpen(kEntry, u"Value", 0), u"kept") << "the link is not followed";
    // What tells a link from a key: opened as itself, it holds its target.
    HKEY itself = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(kEntry), REG_OPTION_OPEN_LINK,
                              KEY_QUERY_VALUE, &itself),
              ERROR_SUCCESS);
    {
        const win::UniqueKey owned(itself);
        DWORD type = REG_NONE;
        EXPECT_EQ(
            ::RegQueryValueExW(itself, L"SymbolicLinkValue", nullptr, &type, nullptr, nullptr),
            ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_LINK));
        std::printf("[ note ] the key's flags (NtQueryKey KeyFlagsInformation): status 0x%08lx\n",
                    static_cast<unsigned long>(QueryKeyFlags(itself)));
    }

    win::TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(kEntry, false));
    EXPECT_EQ(registry.CurrentKey(), nullptr);
    EXPECT_EQ(testkit::ValueOf(registry.ReadString(u"Value")), u"");
    EXPECT_TRUE(registry.DeleteKey(kEntry));

    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kEntry));
    ExpectTargetIntact();
}

// Another program's entry where a link above the entry leads.
class LinkAboveTest : public RegistryLinkTest {
protected:
    void SetUp() override {
        RegistryLinkTest::SetUp();
        Text reg = u"Windows Registry Editor Version 5.00\r\n\r\n";
        for (const Text& key : {kTarget + u"\\Uninstall\\Tessarine", kTarget + u"\\Tessarine"}) {
            reg += u"[HKEY_CURRENT_USER\\" + key + u"]\r\n\"DisplayIcon\"=" + RegText(kOther) +
                   u"\r\n\r\n[HKEY_CURRENT_USER\\" + key + u"\\Deep]\r\n\r\n";
        }
        wintest::ImportRegistryFile(reg);
    }

    void ExpectOthersIntact() {
        for (const Text& key : {kTarget + u"\\Uninstall\\Tessarine", kTarget + u"\\Tessarine"}) {
            EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key + u"\\Deep")) << wintest::Utf8(key);
            const auto value = ReadRawValue(HKEY_CURRENT_USER, key, uninstall::kDisplayIcon);
            EXPECT_TRUE(value && value->type == REG_SZ) << wintest::Utf8(key);
        }
    }

    const Text kOther = u"C:\\Other\\other.exe";
    const Text kAbove = kScratch + u"\\Up\\Uninstall\\Tessarine";
};

TEST_F(LinkAboveTest, ALinkAboveTheEntryReadsAsNoEntryAndDeletesNothing) {
    const struct {
        const char* where;
        Text link;
        Text target;
        Text openedFrom;  // the current key the path starts from, or the root
        Text path;
    } cases[] = {
        {"the entry's parent", kScratch + u"\\Up\\Uninstall", kTarget, Text(), kAbove},
        {"two keys above", kScratch + u"\\Up", kTarget, Text(), kAbove},
        {"the first key below the current one", kScratch + u"\\Up", kTarget, kScratch,
         u"Up\\Uninstall\\Tessarine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        base::Ignore(win::TRegistry().DeleteKey(kScratch + u"\\Up"));
        if (c.link != kScratch + u"\\Up") {
            HKEY up = nullptr;
            ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(kScratch + u"\\Up"), 0, nullptr,
                                        0, KEY_ALL_ACCESS, nullptr, &up, nullptr),
                      ERROR_SUCCESS);
            ::RegCloseKey(up);
        }
        MakeLink(c.link, c.target);
        // Opened in one call, even as itself, the path goes through the link.
        ASSERT_EQ(ReadInOneOpen(kAbove, uninstall::kDisplayIcon, REG_OPTION_OPEN_LINK), kOther);

        win::TRegistry registry;
        if (!c.openedFrom.empty()) {
            ASSERT_TRUE(registry.OpenKey(c.openedFrom, false));
        }
        EXPECT_FALSE(registry.OpenKey(c.path, false));
        EXPECT_EQ(testkit::ValueOf(registry.ReadString(uninstall::kDisplayIcon)), u"");
        EXPECT_FALSE(registry.DeleteKey(c.path));
        registry.CloseKey();
        EXPECT_FALSE(registry.DeleteKey(kAbove));

        ExpectOthersIntact();
        base::Ignore(win::TRegistry().DeleteKey(c.link));  // the link itself
        ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, c.link));
    }
}

// A link gets its target after it is made: a key above the entry that is a
// link with no target when it is checked, and gains one before the key below
// it is opened, is followed unless the key found is checked for where it is.
// Here another thread gives the link its target and takes it away as fast as
// it can, while the entry is opened and deleted over and over.
TEST_F(LinkAboveTest, AKeyAboveThatBecomesALinkMidwayIsNotFollowed) {
    HKEY created = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(kScratch + u"\\Up"), 0, nullptr,
                                REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr,
                                &created, nullptr),
              ERROR_SUCCESS);
    const win::UniqueKey link(created);
    const Text target = NativeName(kTarget);
    ASSERT_FALSE(target.empty());

    Flipper flipper{link.get(), target};
    const wintest::UniqueWinHandle thread(
        ::CreateThread(nullptr, 0, &Flipper::Run, &flipper, 0, nullptr));
    ASSERT_TRUE(thread);
    // The same walk without that check, to show that the race is met here.
    const auto naiveReachesTarget = [&] {
        HKEY parent = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(kScratch + u"\\Up"), REG_OPTION_OPEN_LINK,
                            KEY_QUERY_VALUE, &parent) != ERROR_SUCCESS) {
            return false;
        }
        const win::UniqueKey owned(parent);
        if (::RegQueryValueExW(parent, L"SymbolicLinkValue", nullptr, nullptr, nullptr, nullptr) !=
            ERROR_FILE_NOT_FOUND) {
            return false;  // seen as a link
        }
        HKEY below = nullptr;
        if (::RegOpenKeyExW(parent, L"Uninstall", REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE, &below) !=
            ERROR_SUCCESS) {
            return false;
        }
        ::RegCloseKey(below);
        return true;
    };
    int naive = 0;
    int opened = 0;
    int deleted = 0;
    constexpr int kRounds = 1000;
    for (int round = 0; round < kRounds; ++round) {
        naive += naiveReachesTarget();
        win::TRegistry registry;
        opened += static_cast<bool>(registry.OpenKey(kAbove, false));
        registry.CloseKey();
        deleted += static_cast<bool>(registry.DeleteKey(kAbove));
    }
    flipper.stop = true;
    ASSERT_EQ(::WaitForSingleObject(thread.get(), 60000), WAIT_OBJECT_0);
    std::printf("[ note ] %d of %d unchecked walks went through the link\n", naive, kRounds);
    ASSERT_GT(naive, 0) << "the race was never met: this run shows nothing";
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(deleted, 0);
    ExpectOthersIntact();
}

// The record's key is made as the registration is read: one key at a time,
// each as itself. A link there, or above, makes nothing where it leads.
TEST_F(RegistryLinkTest, CreateKeyMakesNothingThroughALink) {
    const struct {
        const char* where;
        Text link;
        Text key;
    } cases[] = {
        {"the key itself", kScratch + u"\\Record", kScratch + u"\\Record"},
        {"the key's parent", kScratch + u"\\Up", kScratch + u"\\Up\\Record"},
        {"two keys above", kScratch + u"\\Up", kScratch + u"\\Up\\Own\\Record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        MakeLink(c.link, kTarget);
        win::TRegistry registry;
        EXPECT_FALSE(registry.CreateKey(c.key));
        EXPECT_EQ(registry.CurrentKey(), nullptr);
        EXPECT_FALSE(registry.WriteString(uninstall::kInstallLocation, u"C:\\Games"));
        ExpectTargetIntact();
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTarget + u"\\Record"));
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kTarget + u"\\Own"));
        EXPECT_TRUE(registry.DeleteKey(c.link));  // the link itself
    }
}

TEST_F(RegistryTest, CreateKeyMakesTheKeysAndTheSoleValueReadsAsStored) {
    const Text key = kScratch + u"\\Made\\Record";
    win::TRegistry registry;
    ASSERT_TRUE(registry.CreateKey(key));
    ASSERT_TRUE(registry.WriteString(uninstall::kInstallLocation, kCyrillic));
    const auto raw = ReadRawValue(HKEY_CURRENT_USER, key, uninstall::kInstallLocation);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));

    const auto sole = registry.SoleValue(1024);
    ASSERT_TRUE(sole);
    EXPECT_EQ(sole->name, uninstall::kInstallLocation);
    EXPECT_EQ(sole->type, static_cast<DWORD>(REG_SZ));
    Text stored(sole->data.size() / 2, u'\0');
    std::memcpy(stored.data(), sole->data.data(), sole->data.size());
    EXPECT_EQ(stored, kCyrillic + u'\0');
    EXPECT_FALSE(registry.SoleValue(sole->data.size() - 1)) << "more data than asked for";
    registry.CloseKey();

    // An existing key is opened again, as itself.
    ASSERT_TRUE(registry.CreateKey(u"\\" + key));
    ASSERT_TRUE(registry.OpenKey(u"Sub", true));
    registry.CloseKey();
    ASSERT_TRUE(registry.CreateKey(key));
    EXPECT_FALSE(registry.SoleValue(1024)) << "a sub-key beside the value";
    base::Ignore(registry.DeleteKey(key + u"\\Sub"));
    ASSERT_TRUE(registry.CreateKey(key));
    ASSERT_TRUE(registry.WriteString(u"Other", u"x"));
    EXPECT_FALSE(registry.SoleValue(1024)) << "another value";
}

// The record as the program writes and reads it, under its own key.
TEST_F(RegistryLinkTest, TheRecordIsReadOnlyAsWrittenAndALinkInItsPlaceIsDeleted) {
    adapters::RegistryEntry entry;
    ASSERT_TRUE(uninstall::WriteRecord(entry, kCyrillic));
    EXPECT_EQ(uninstall::ReadRecord(entry), kCyrillic);
    const auto raw =
        ReadRawValue(HKEY_CURRENT_USER, uninstall::kRecordKey, uninstall::kInstallLocation);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->type, static_cast<DWORD>(REG_SZ));

    SetRawValue(uninstall::kRecordKey, uninstall::kInstallLocation, REG_EXPAND_SZ,
                std::vector<BYTE>(reinterpret_cast<const BYTE*>(kExpandable.c_str()),
                                  reinterpret_cast<const BYTE*>(kExpandable.c_str()) +
                                      (kExpandable.size() + 1) * 2));
    EXPECT_EQ(uninstall::ReadRecord(entry), std::nullopt);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, uninstall::kRecordKey));

    MakeLink(uninstall::kRecordKey, kTarget);
    EXPECT_EQ(uninstall::ReadRecord(entry), std::nullopt);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, uninstall::kRecordKey));
    ExpectTargetIntact();

    // A link in its place goes, and the record is made there as a key of its own.
    MakeLink(uninstall::kRecordKey, kTarget);
    ASSERT_TRUE(uninstall::WriteRecord(entry, u"C:\\Games\\Tessarine"));
    ExpectTargetIntact();
    EXPECT_EQ(uninstall::ReadRecord(entry), u"C:\\Games\\Tessarine");
    uninstall::DeleteRecord(entry);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, uninstall::kRecordKey));
}
