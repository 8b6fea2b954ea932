// What Wine tells of its Unix side (uninstall::WineSide), and how it names
// files on its drives: run against the fake in its Wine mode and against
// Win32 under Wine, with drives mapped inside the world.

#include <gtest/gtest.h>

#include "Results.h"
#include "World.h"

namespace contract {
namespace {

using testkit::Utf8;
using uninstall::OpenFor;

class WineSideContract : public testing::Test {
protected:
    void SetUp() override {
        Unable why;
        world = MakeWineWorld(why);
        if (!world) GTEST_SKIP() << why;
    }

    // "/a/b" as Wine's name for it, "\\?\unix\a\b".
    static Text UnixName(const Text& unixPath) {
        Text name = u"\\\\?\\unix";
        for (const char16_t c : unixPath) name += c == u'/' ? u'\\' : c;
        return name;
    }

    std::optional<Text> FinalPathOf(const Text& path) {
        const auto opened = world->Files().Open(path, OpenFor::Inspection);
        if (!opened) {
            ADD_FAILURE() << Utf8(path) << " does not open: error " << CodeOf(opened);
            return std::nullopt;
        }
        return testkit::OptionalOf((*opened)->FinalPath());
    }

    std::optional<uninstall::FileIdentity> IdentityOf(const Text& path) {
        const auto opened = world->Files().Open(path, OpenFor::Inspection);
        if (!opened) return std::nullopt;
        return testkit::OptionalOf((*opened)->Identity());
    }

    std::unique_ptr<WineWorld> world;
};

// A final path names the entry on the deepest drive that reaches it,
// whatever it was opened by.
TEST_F(WineSideContract, AFinalPathNamesTheDeepestDrive) {
    const Text home = UnixName(world->HomeUnixPath());
    world->MakeFolder(u"D:\\Games\\x");
    const struct {
        Text opened;
        Text expected;
    } rows[] = {
        {u"D:\\Games\\x", u"\\\\?\\E:\\x"},
        {u"E:\\x", u"\\\\?\\E:\\x"},
        {home + u"\\Games\\x", u"\\\\?\\E:\\x"},
        {u"D:\\Games", u"\\\\?\\E:\\"},
        {u"D:\\", u"\\\\?\\D:\\"},
        {home, u"\\\\?\\D:\\"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.opened));
        EXPECT_EQ(FinalPathOf(row.opened), row.expected);
    }
}

TEST_F(WineSideContract, AFolderHasOneIdentityThroughEveryDriveAndItsUnixName) {
    world->MakeFolder(u"D:\\Games\\x");
    world->MakeFolder(u"D:\\Games\\y");
    const auto identity = IdentityOf(u"E:\\x");
    ASSERT_TRUE(identity);
    EXPECT_EQ(IdentityOf(u"D:\\Games\\x"), identity);
    EXPECT_EQ(IdentityOf(UnixName(world->HomeUnixPath()) + u"\\Games\\x"), identity);
    EXPECT_NE(IdentityOf(u"E:\\y"), identity);
}

TEST_F(WineSideContract, DriveLinkGivesEachDrivesLinkAsWritten) {
    uninstall::WineSide& wine = world->Wine();
    const struct {
        char16_t letter;
        std::optional<Text> link;
    } rows[] = {
        {u'C', u"../drive_c"},
        {u'D', world->LinkWritten(u'D')},
        {u'E', world->LinkWritten(u'E')},
        {u'Q', std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(Text(1, row.letter)));
        EXPECT_EQ(wine.DriveLink(row.letter), row.link);
    }
}

TEST_F(WineSideContract, UnixPathOfDriveIsItsPlaceInDosdevices) {
    uninstall::WineSide& wine = world->Wine();
    for (const char16_t letter : {u'C', u'D'}) {
        const auto path = wine.UnixPathOfDrive(letter);
        ASSERT_TRUE(path);
        const Text lower(1, static_cast<char16_t>(letter - u'A' + u'a'));
        EXPECT_TRUE(path->starts_with(u"/")) << Utf8(*path);
        EXPECT_TRUE(path->ends_with(u"/dosdevices/" + lower + u":/")) << Utf8(*path);
    }
}

// Wine sets WINEHOMEDIR from HOME, named on the drive that maps the home.
TEST_F(WineSideContract, TheHomeIsNamedOnTheDriveThatMapsIt) {
    EXPECT_EQ(world->Wine().Variable(u"WINEHOMEDIR"), u"\\??\\D:\\");
}

TEST_F(WineSideContract, VariableGivesTheEnvironmentsTextOrNone) {
    const Text name = u"TSU_CONTRACT_VARIABLE";
    const struct {
        std::optional<Text> set;
    } rows[] = {
        {u"\\??\\C:\\users\\Игрок"},
        {std::nullopt},
        {Text(300, u'v')},
        {Text()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.set ? Utf8(row.set->substr(0, 20)) : "unset");
        world->SetVariable(name, row.set);
        EXPECT_EQ(world->Wine().Variable(name), row.set);
    }
}

}  // namespace
}  // namespace contract
