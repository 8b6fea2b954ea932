// The registry port (uninstall::Registry and its keys): one table for each
// behaviour, run against the fake over its hive and against the Win32
// accessor.

#include <gtest/gtest.h>

#include <vector>

#include "Results.h"
#include "World.h"
#include "base/Reports.h"

namespace contract {
namespace {

using testkit::Utf8;
using uninstall::StoredValue;

// Value types, restated from winnt.h.
constexpr std::uint32_t kSz = 1;
constexpr std::uint32_t kExpandSz = 2;
constexpr std::uint32_t kBinary = 3;
constexpr std::uint32_t kDword = 4;
constexpr std::uint32_t kMultiSz = 7;

// The bytes of text as UTF-16 stores them, no null added.
std::vector<std::uint8_t> Data(const Text& text) {
    std::vector<std::uint8_t> data;
    for (const char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return data;
}

StoredValue Sz(const Text& name, const Text& text) { return {name, kSz, Data(text + u'\0')}; }

// Every failure of the accessor but ReadString's is silent.
template <typename T>
void ExpectSilentFailure(const base::Result<T>& result, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().IsSilent());
    EXPECT_EQ(result.error().Message(), u"");
}

class RegistryContract : public testing::Test {
protected:
    Text Key(const Text& relative) const { return root + u'\\' + relative; }

    std::unique_ptr<RegistryWorld> world = MakeRegistryWorld();
    const Text root = world->Scratch();
    std::unique_ptr<uninstall::Registry> registry = world->Accessor();
};

// A key that is not there is no open key: nothing reads, nothing is written.
TEST_F(RegistryContract, OpenKeyOpensOnlyAKeyThatIsThere) {
    {
        const auto missing = registry->OpenKey(Key(u"Missing"));
        EXPECT_FALSE(missing->IsOpen());
        EXPECT_FALSE(world->KeyExists(Key(u"Missing")));
        EXPECT_EQ(testkit::ValueOf(missing->ReadString(u"Value")), u"");
        ExpectSilentFailure(missing->WriteString(u"Value", u"x"), "writing into no key");
        ExpectSilentFailure(missing->SoleValue(1024), "the sole value of no key");
        EXPECT_FALSE(world->KeyExists(Key(u"Missing")));
    }
    world->SetValue(Key(u"There"), Sz(u"Value", u"kept"));
    const auto there = registry->OpenKey(Key(u"There"));
    ASSERT_TRUE(there->IsOpen());
    EXPECT_EQ(testkit::ValueOf(there->ReadString(u"Value")), u"kept");
}

TEST_F(RegistryContract, CreateKeyMakesTheKeyAndTheKeysAboveIt) {
    const Text leaf = Key(u"New\\Deeper\\Leaf");
    {
        auto made = registry->CreateKey(leaf);
        ASSERT_TRUE(made);
        for (const Text& key : {Key(u"New"), Key(u"New\\Deeper"), leaf}) {
            EXPECT_TRUE(world->KeyExists(key)) << Utf8(key);
        }
        EXPECT_EQ(testkit::ValueOf((*made)->ReadString(u"Value")), u"");
        ASSERT_TRUE((*made)->WriteString(u"Value", u"written"));
        EXPECT_EQ(world->ValueOf(leaf, u"Value"), Sz(u"Value", u"written"));
    }
    // A key that is there is opened as it is.
    auto again = registry->CreateKey(leaf);
    ASSERT_TRUE(again);
    EXPECT_EQ(testkit::ValueOf((*again)->ReadString(u"Value")), u"written");
}

TEST_F(RegistryContract, ReadStringGivesTheTextAsStoredUpToItsFirstNull) {
    const Text embedded = Text(u"C:\\Games\\Tessarine.exe") + u'\0' + u"garbage";
    const struct {
        StoredValue value;
        Text expected;
    } rows[] = {
        {Sz(u"Plain", u"C:\\Игры\\Тессарин"), u"C:\\Игры\\Тессарин"},
        {{u"Expandable", kExpandSz, Data(u"%SystemDrive%\\Games" + Text(1, u'\0'))},
         u"%SystemDrive%\\Games"},
        {{u"Empty", kSz, {}}, u""},
        {{u"JustNull", kSz, {0, 0}}, u""},
        {Sz(u"EmbeddedNull", embedded), u"C:\\Games\\Tessarine.exe"},
        {{u"Unterminated", kSz, Data(u"ab")}, u"ab"},
        {{u"OddLength", kSz, {'a', 0, 'b', 0, 'c'}}, u"ab"},
    };
    for (const auto& row : rows) world->SetValue(Key(u"Seeded"), row.value);
    const auto seeded = registry->OpenKey(Key(u"Seeded"));
    ASSERT_TRUE(seeded->IsOpen());
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.value.name));
        ASSERT_EQ(world->ValueOf(Key(u"Seeded"), row.value.name), row.value) << "not seeded";
        EXPECT_EQ(testkit::ValueOf(seeded->ReadString(row.value.name)), row.expected);
    }
    EXPECT_EQ(testkit::ValueOf(seeded->ReadString(u"Missing")), u"");
}

TEST_F(RegistryContract, ReadStringOfDataThatIsNotTextFailsWithTheReport) {
    const StoredValue rows[] = {
        {u"Number", kDword, {1, 0, 0, 0}},
        {u"Blob", kBinary, {1, 2, 3}},
        {u"Several", kMultiSz, Data(Text(u"C:\\Games") + u'\0' + u'\0')},
    };
    for (const auto& row : rows) world->SetValue(Key(u"Seeded"), row);
    const auto seeded = registry->OpenKey(Key(u"Seeded"));
    ASSERT_TRUE(seeded->IsOpen());
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.name));
        const auto read = seeded->ReadString(row.name);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().Message(), base::reports::InvalidDataType(row.name).Message());
        EXPECT_FALSE(read.error().IsSilent());
    }
}

TEST_F(RegistryContract, CreateKeyWritesAValueThatSoleValueReadsAsStored) {
    const Text key = Key(u"Made\\Record");
    const StoredValue stored = Sz(u"InstallLocation", u"C:\\Игры");
    {
        auto made = registry->CreateKey(key);
        ASSERT_TRUE(made);
        EXPECT_TRUE(world->KeyExists(Key(u"Made")));
        ASSERT_TRUE((*made)->WriteString(u"InstallLocation", u"C:\\Игры"));
        EXPECT_EQ(world->ValueOf(key, u"InstallLocation"), stored) << "REG_SZ with its null";
        EXPECT_EQ(testkit::OptionalOf((*made)->SoleValue(1024)), stored);
        EXPECT_EQ(testkit::OptionalOf((*made)->SoleValue(stored.data.size())), stored);
        ExpectSilentFailure((*made)->SoleValue(stored.data.size() - 1), "more data than asked for");
    }
    // Made again: the key that is there, as it is.
    auto again = registry->CreateKey(key);
    ASSERT_TRUE(again);
    EXPECT_EQ(testkit::OptionalOf((*again)->SoleValue(1024)), stored);
}

TEST_F(RegistryContract, SoleValueFailsForAnyOtherKey) {
    const struct {
        const char* what;
        Text key;
    } rows[] = {
        {"an empty key", Key(u"Empty")},
        {"two values", Key(u"Two")},
        {"a sub-key beside the value", Key(u"Parent")},
    };
    world->MakeKey(Key(u"Empty"));
    world->SetValue(Key(u"Two"), Sz(u"InstallLocation", u"C:\\Games"));
    world->SetValue(Key(u"Two"), Sz(u"Other", u"x"));
    world->SetValue(Key(u"Parent"), Sz(u"InstallLocation", u"C:\\Games"));
    world->MakeKey(Key(u"Parent\\Sub"));
    for (const auto& row : rows) {
        const auto key = registry->OpenKey(row.key);
        ASSERT_TRUE(key->IsOpen()) << row.what;
        ExpectSilentFailure(key->SoleValue(1024), row.what);
    }
}

TEST_F(RegistryContract, DeleteKeyTakesTheKeyWithTwoLevelsOfSubKeys) {
    const Text entry = Key(u"Uninstall\\Tessarine");
    world->SetValue(Key(u"Uninstall"), Sz(u"Value", u"stays"));
    world->SetValue(Key(u"Uninstall\\Other"), Sz(u"Value", u"stays"));
    world->SetValue(entry, Sz(u"Value", u"goes"));
    for (const Text sub : {u"Sub0", u"Sub1", u"Sub2"}) {
        world->SetValue(entry + u'\\' + sub, Sz(u"Value", u"level one"));
        world->SetValue(entry + u'\\' + sub + u"\\Deeper A", Sz(u"Value", u"level two"));
        world->SetValue(entry + u'\\' + sub + u"\\Deeper B", {u"Number", kDword, {5, 0, 0, 0}});
    }
    EXPECT_TRUE(registry->DeleteKey(entry));
    EXPECT_FALSE(world->KeyExists(entry));
    EXPECT_FALSE(world->KeyExists(entry + u"\\Sub1\\Deeper B"));
    EXPECT_EQ(world->ValueOf(Key(u"Uninstall"), u"Value"), Sz(u"Value", u"stays"));
    EXPECT_EQ(world->ValueOf(Key(u"Uninstall\\Other"), u"Value"), Sz(u"Value", u"stays"));

    ExpectSilentFailure(registry->DeleteKey(entry), "a missing key");
    ExpectSilentFailure(registry->DeleteKey(Key(u"Never\\There")), "a key below a missing one");
}

// Registry links: Wine makes them and follows them, as Windows does
// (measured). A link is never followed by the accessor: it is no key to
// open, nothing is made through it, and its deletion takes it alone.
class RegistryLinkContract : public RegistryContract {
protected:
    void SetUp() override {
        world->SetValue(kTarget, Sz(u"Value", u"kept"));
        world->SetValue(kTarget + u"\\Deep", Sz(u"Value", u"kept"));
        const Unable why = world->MakeLink(kLink, kTarget);
        if (!why.empty()) GTEST_SKIP() << why;
    }

    void ExpectTargetIntact() {
        EXPECT_EQ(world->ValueOf(kTarget, u"Value"), Sz(u"Value", u"kept"));
        EXPECT_EQ(world->ValueOf(kTarget + u"\\Deep", u"Value"), Sz(u"Value", u"kept"));
        EXPECT_FALSE(world->KeyExists(kTarget + u"\\New"));
    }

    const Text kTarget = Key(u"Other program");
    const Text kLink = Key(u"Entry\\Linked");
};

TEST_F(RegistryLinkContract, ALinkIsNoKeyToOpenOrToMakeThrough) {
    const struct {
        const char* what;
        Text key;
    } rows[] = {
        {"the link", kLink},
        {"a key below it", kLink + u"\\Deep"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto opened = registry->OpenKey(row.key);
        EXPECT_FALSE(opened->IsOpen());
        EXPECT_EQ(testkit::ValueOf(opened->ReadString(u"Value")), u"");
        ExpectSilentFailure(opened->WriteString(u"Value", u"x"), "written");
        ExpectSilentFailure(registry->CreateKey(row.key), "made");
    }
    ExpectSilentFailure(registry->CreateKey(kLink + u"\\New"), "made below it");
    ExpectTargetIntact();
    EXPECT_TRUE(world->KeyExists(kLink));
}

TEST_F(RegistryLinkContract, DeletingALinkOrAKeyAboveItTakesTheLinkAlone) {
    EXPECT_TRUE(registry->DeleteKey(kLink));
    EXPECT_FALSE(world->KeyExists(kLink));
    ExpectTargetIntact();

    ASSERT_TRUE(world->MakeLink(kLink, kTarget).empty());
    EXPECT_TRUE(registry->DeleteKey(Key(u"Entry")));
    EXPECT_FALSE(world->KeyExists(kLink));
    EXPECT_FALSE(world->KeyExists(Key(u"Entry")));
    ExpectTargetIntact();
}

}  // namespace
}  // namespace contract
