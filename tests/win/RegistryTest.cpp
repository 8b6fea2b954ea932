// The registry accessor over the real registry of a sealed prefix. Values are
// seeded from outside the program by reg.exe where a .reg file can say them;
// the few that reg.exe stores differently from the file are written here.

#include <gtest/gtest.h>

#include <functional>

#include "Support.h"
#include "base/Exceptions.h"
#include "uninstall/Registration.h"
#include "win/Registry.h"
#include "win32/RegistryEntry.h"

namespace {

using wintest::KeyExists;
using wintest::ReadRawValue;

const Text kTestRoot = u"Software\\TsuTests";
const Text kSeeded = kTestRoot + u"\\Seeded";
const Text kScratch = kTestRoot + u"\\Scratch";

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
    EXPECT_EQ(registry.ReadString(u"Probe"), value);
}

TEST_F(RegistryTest, OpenKeyCreatesAMissingKeyEmptyWithTheKeysAboveIt) {
    const Text leaf = kScratch + u"\\Microsoft\\Uninstall\\Tessarine";
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, kScratch));
    {
        win::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(leaf, true));
        EXPECT_NE(registry.CurrentKey(), nullptr);
        EXPECT_EQ(registry.ReadString(uninstall::kDisplayIcon), u"");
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
    EXPECT_EQ(registry.ReadString(uninstall::kDisplayIcon), u"");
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
        EXPECT_EQ(registry.ReadString(c.name), c.expected);
    }
    EXPECT_EQ(registry.ReadString(u"Missing"), u"");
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
        try {
            registry.ReadString(c.name);
            ADD_FAILURE() << "no exception";
        } catch (const vcl::ERegistryException& e) {
            EXPECT_EQ(e.Message(), u"Invalid data type for '" + c.name + u"'");
        }
    }
    // The accessor is still usable after a report.
    EXPECT_EQ(registry.ReadString(u"Expandable"), kExpandable);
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
    EXPECT_EQ(registry.ReadString(u"Value"), u"stays");
}

TEST_F(RegistryTest, TheEntryDeletedByItsFullPathLeavesTheUninstallKey) {
    const Text uninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    const auto registries = win32::MakeRegistryFactory();
    {
        auto registry = registries();
        ASSERT_TRUE(registry->OpenKey(uninstall::kEntryKey, true));
        EXPECT_EQ(registry->ReadString(uninstall::kInstallLocation), u"");
        registry->CloseKey();
    }
    ASSERT_TRUE(KeyExists(HKEY_CURRENT_USER, uninstall::kEntryKey));
    {
        auto registry = registries();
        ASSERT_TRUE(registry->OpenKey(uninstallKey, false));  // a key open elsewhere
        EXPECT_TRUE(registry->DeleteKey(uninstall::kEntryKey));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, uninstall::kEntryKey));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, uninstallKey));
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
             r.OpenKey(entry, true);
             r.CloseKey();
         }},
        {"left open", [&](win::TRegistry& r) { r.OpenKey(entry, true); }},
        {"reopened",
         [&](win::TRegistry& r) {
             r.OpenKey(entry, true);
             r.OpenKey(u"Sub1", true);
         }},
        {"raising",
         [&](win::TRegistry& r) {
             r.OpenKey(entry, true);
             EXPECT_THROW(r.ReadString(uninstall::kDisplayIcon), vcl::ERegistryException);
         }},
        {"deleting a tree",
         [&](win::TRegistry& r) {
             r.OpenKey(kScratch, false);
             EXPECT_TRUE(r.DeleteKey(u"\\" + entry));
         }},
    };
    // The run-time library's first throw opens handles that it keeps.
    try {
        throw vcl::ERegistryException(u"warm-up");
    } catch (const vcl::Exception&) {
    }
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
