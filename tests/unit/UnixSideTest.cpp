#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Removal.h"

namespace {

using uninstall::KnownFolder;

const Text kHome = u"Z:\\home\\player";
const Text kPrefix = kHome + u"\\.wine";

// The Unix path of a folder on Z:, the Unix root.
Text UnixPathOf(const Text& onZ) {
    Text path = onZ.substr(2);
    for (char16_t& c : path) {
        if (c == u'\\') c = u'/';
    }
    return path;
}

// A player's default prefix under Wine: Z: is the Unix root, the home is
// below it and the prefix is a folder of the home. C: and D: are drives of
// their own (in a real prefix C: is the prefix's drive_c).
class UnixSideTest : public testing::Test {
protected:
    void SetUp() override {
        fakes::AddMachine(files);
        for (const Text& file : {
                 kHome + u"\\Games\\Tessarine\\Tessarine.exe",
                 kHome + u"\\Documents\\letter.txt",
                 kHome + u"\\.config\\app\\settings.ini",
                 kHome + u"\\.local\\share\\Steam\\steam.sh",
                 kPrefix + u"\\drive_c\\windows\\win.ini",
                 kPrefix + u"\\system.reg",
                 kHome + u"\\Games\\pfx\\drive_c\\Games\\Tessarine\\Tessarine.exe",
                 kHome + u"\\Games\\pfx\\system.reg",
                 Text(u"Z:\\home\\other\\notes.txt"),
                 Text(u"Z:\\usr\\lib\\libc.so.6"),
                 Text(u"Z:\\tmp\\x"),
                 Text(u"Z:\\run\\media\\player\\disk\\Games\\Tessarine\\Tessarine.exe"),
                 Text(u"D:\\Games\\Tessarine\\Tessarine.exe"),
                 Text(u"D:\\Roaming\\.minecraft\\options.txt"),
                 Text(u"P:\\games\\pfx\\drive_c\\x"),
                 Text(u"P:\\games\\pfx\\system.reg"),
                 Text(u"P:\\other\\Tessarine\\Tessarine.exe"),
             }) {
            files.Add(file);
        }
        files.unixNames = {
            {u"\\\\?\\unix\\", u"Z:\\"},
            {u"\\\\?\\unix\\home", u"Z:\\home"},
            {u"\\\\?\\unix\\home\\player", kHome},
            {u"\\\\?\\unix\\home\\player\\.wine", kPrefix},
        };
        shell.wine.emplace();
        shell.wine->variables = {{u"WINEHOMEDIR", u"\\??\\" + kHome},
                                 {u"WINECONFIGDIR", u"\\??\\" + kPrefix}};
        shell.wine->drives = {{u'C', UnixPathOf(kPrefix) + u"/dosdevices/c:/"}};
    }

    struct Row {
        Text folder;
        bool passes;
    };

    void ExpectRows(std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            EXPECT_EQ(static_cast<bool>(actions.JudgeFolder(row.folder)), row.passes)
                << fakes::Utf8(row.folder);
        }
    }

    fakes::Log log;
    fakes::FakeFileSystem files{log};
    fakes::FakeShell shell{log};
    uninstall::RemovalActions actions{files, shell};
};


TEST_F(UnixSideTest, OnTheDriveThatHoldsTheHomeOnlyTheHomesOwnFoldersPass) {
    ExpectRows({
                          {kHome + u"\\Games\\Tessarine", true},
                          {kHome + u"\\Games", true},
                          // the home, what holds it and what lies beside it
                          {kHome, false},
                          {u"Z:\\home", false},
                          {u"Z:\\home\\other", false},
                          {u"Z:\\usr", false},
                          {u"Z:\\usr\\lib", false},
                          {u"Z:\\tmp", false},
                          {u"Z:\\run\\media\\player\\disk\\Games\\Tessarine", false},
                          // the home's dot folders, prefixes and this prefix
                          {kHome + u"\\.config", false},
                          {kHome + u"\\.config\\app", false},
                          {kHome + u"\\.local\\share\\Steam", false},
                          {kPrefix, false},
                          {kPrefix + u"\\drive_c\\windows", false},
                          {kHome + u"\\Games\\pfx", false},
                          {kHome + u"\\Games\\pfx\\drive_c\\Games\\Tessarine", false},
                          // other drives are judged as before
                          {u"C:\\Games\\Tessarine", true},
                          {u"D:\\Games\\Tessarine", true},
                          {u"D:\\Roaming\\.minecraft", true},
                      });
    // A file too: a launcher in the Unix system folders is never deleted.
    EXPECT_TRUE(uninstall::Refused(actions.DeleteLauncher(u"Z:\\usr\\lib\\libc.so.6")));
    EXPECT_TRUE(files.Has(u"Z:\\usr\\lib\\libc.so.6"));
    EXPECT_TRUE(
        uninstall::Deleted(actions.DeleteLauncher(kHome + u"\\Games\\Tessarine\\Tessarine.exe")));
}

// A second drive mapping the home, which Wine may name the home's folders
// by: the same folders, told by their identities.
TEST_F(UnixSideTest, ADriveThatMapsTheHomeIsJudgedAsTheHomesOwnDrive) {
    files.mappedDrives = {{u"Y:", u"Z:\\home"}};
    ExpectRows({
                          {u"Y:\\player\\Games\\Tessarine", true},
                          {kHome + u"\\Games\\Tessarine", true},
                          {u"Y:\\player", false},
                          {u"Y:\\other", false},
                          {u"Y:\\player\\.config", false},
                          {u"Y:\\player\\.wine", false},
                      });
}

// The prefix through a drive that does not hold the home: it and every
// folder above it are kept; beside it, folders pass. (A folder that another
// drive maps is named by Wine as that drive's root, and a root is refused.)
TEST_F(UnixSideTest, ThePrefixIsKeptOnEveryDriveThatReachesIt) {
    shell.wine->variables[u"WINECONFIGDIR"] = u"\\??\\unix\\opt\\games\\pfx";
    files.unixNames[u"\\\\?\\unix\\opt\\games\\pfx"] = u"P:\\games\\pfx";
    files.unixNames[u"\\\\?\\unix\\opt\\games"] = u"P:\\games";
    ExpectRows({
                          {u"P:\\games", false},
                          {u"P:\\games\\pfx", false},
                          {u"P:\\other\\Tessarine", true},
                      });
}

// The environment is the user's: a home that is missing, of another form, a
// root or nothing that opens is no home, and then no folder of a drive that
// reaches the Unix root passes. Other drives are judged as before.
TEST_F(UnixSideTest, AHomeThatIsNoneKeepsTheWholeUnixRoot) {
    const std::optional<Text> homes[] = {
        std::nullopt,
        Text(u""),
        kHome,                               // not "\??\..."
        u"\\??\\Z:\\",                       // a root
        u"\\??\\Z:\\home\\nobody",           // nothing there
        u"\\??\\Z:\\home\\player\\Games\\Tessarine\\Tessarine.exe",  // a file
        u"\\??\\\\\\server\\share\\player",  // no drive
        u"\\??\\unix\\home\\player",
    };
    for (const auto& home : homes) {
        SCOPED_TRACE(home ? fakes::Utf8(*home) : "unset");
        files.nodes.clear();
        SetUp();
        if (home) {
            shell.wine->variables[u"WINEHOMEDIR"] = *home;
        } else {
            shell.wine->variables.erase(u"WINEHOMEDIR");
        }
        uninstall::RemovalActions fresh{files, shell};
        EXPECT_FALSE(fresh.JudgeFolder(kHome + u"\\Games\\Tessarine"));
        EXPECT_FALSE(fresh.JudgeFolder(u"Z:\\usr"));
        EXPECT_TRUE(fresh.JudgeFolder(u"C:\\Games\\Tessarine"));
        EXPECT_TRUE(fresh.JudgeFolder(u"D:\\Games\\Tessarine"));
    }
}

// A launcher that is not there is removed already only where a launcher
// there could be deleted: the Unix side judges the first folder on its way
// that is there.
TEST_F(UnixSideTest, ALauncherRemovedAlreadyIsTakenSoOnlyWhereItCouldGo) {
    const struct {
        Text path;
        bool gone;
    } rows[] = {
        {kHome + u"\\Games\\Tessarine\\Gone.exe", true},
        {kHome + u"\\Games\\Removed\\Tessarine\\Gone.exe", true},
        {u"D:\\Games\\Tessarine\\Gone.exe", true},
        {u"D:\\Gone.exe", true},
        {kHome + u"\\Gone.exe", false},
        {kHome + u"\\Removed\\Gone.exe", false},
        {kHome + u"\\.config\\app\\Gone.exe", false},
        {kHome + u"\\.local\\Removed\\Gone.exe", false},
        {kPrefix + u"\\drive_c\\Gone.exe", false},
        {kHome + u"\\Games\\pfx\\drive_c\\Games\\Gone.exe", false},
        {u"Z:\\usr\\lib\\Gone.so", false},
        {u"Z:\\Gone.exe", false},
        {u"Z:\\home\\other\\Gone.exe", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(fakes::Utf8(row.path));
        const auto result = actions.DeleteLauncher(row.path);
        EXPECT_FALSE(uninstall::Deleted(result));
        EXPECT_EQ(actions.LauncherGone(row.path, result), row.gone);
    }
}

// The copy under Wine: a folder handed over in a prefix is not touched; in
// the home, a Unix link inside is neither entered nor deleted, and the
// uninstaller stays with it.
TEST_F(UnixSideTest, TheCopyFinishesOnlyWhatTheUnixSidePasses) {
    const Text inPrefix = kHome + u"\\Games\\pfx\\drive_c\\Games\\Tessarine";
    files.Add(inPrefix + u"\\TSUninstaller.exe");
    auto before = files.Below(kHome + u"\\Games\\pfx");
    EXPECT_FALSE(actions.FinishAfterExit(files.Open(inPrefix, uninstall::OpenFor::Removal),
                                         inPrefix + u"\\TSUninstaller.exe", false));
    EXPECT_EQ(files.Below(kHome + u"\\Games\\pfx"), before);

    const Text install = kHome + u"\\Games\\Tessarine";
    files.Add(install + u"\\TSUninstaller.exe");
    files.Add(install + u"\\runtime\\java.dll");
    files.AddUnixLink(install + u"\\saves", kHome + u"\\Documents");
    EXPECT_FALSE(actions.FinishAfterExit(files.Open(install, uninstall::OpenFor::Removal),
                                         install + u"\\TSUninstaller.exe", false));
    EXPECT_TRUE(files.Has(kHome + u"\\Documents\\letter.txt"));
    EXPECT_TRUE(files.Has(install + u"\\TSUninstaller.exe"));
    EXPECT_FALSE(files.Has(install + u"\\runtime"));
    EXPECT_FALSE(files.Has(install + u"\\Tessarine.exe"));
}

// On Windows none of this applies: a drive Z: is a drive like any other.
TEST_F(UnixSideTest, OnWindowsNothingOfThisApplies) {
    shell.wine.reset();
    ExpectRows({
                          {u"Z:\\usr", true},
                          {kHome, true},
                          {kHome + u"\\.config", true},
                      });
}

}  // namespace
