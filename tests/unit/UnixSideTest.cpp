#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "Fakes.h"
#include "uninstall/Cleanup.h"
#include "uninstall/Removal.h"
#include "uninstall/Tree.h"

namespace {

const Text kHome = u"Z:\\srv\\player";
const Text kPrefix = kHome + u"\\.wine";

// A player's machine under Wine, as game managers and winecfg leave it: Z:
// the Unix root, the home below it, the prefix ~/.wine with C: its drive_c,
// the user folders Unix links into the home. Each test maps more drives.
class UnixSideTest : public testing::Test, protected fakes::Machine {
protected:
    UnixSideTest() : fakes::Machine(fakes::Side::Wine) {}

    void SetUp() override { Build(); }

    // The volume anew, the prefix at prefix.
    void Build(const Text& prefix = u"/srv/player/.wine") {
        files.nodes.clear();
        wineMachine.prefix = prefix;
        wineMachine.Start(rootAsZ);
        fakes::AddMachine(files);
        for (const Text& file : {
                 kHome + u"\\.bashrc",
                 kHome + u"\\Games\\Tessarine\\Tessarine.exe",
                 kHome + u"\\Documents\\letter.txt",
                 kHome + u"\\.config\\app\\settings.ini",
                 kHome + u"\\.ssh\\id_ed25519",
                 kHome + u"\\.local\\share\\Steam\\steam.sh",
                 kHome + u"\\.local\\share\\Steam\\config\\config.vdf",
                 kHome + u"\\.local\\share\\Steam\\userdata\\1\\save.vdf",
                 kHome + u"\\.cache\\thumbnails\\x.png",
                 kHome + u"\\Games\\Tessarine-E\\Tessarine.exe",
                 kHome + u"\\Games\\pfx\\drive_c\\Games\\Tessarine\\Tessarine.exe",
                 kHome + u"\\Games\\pfx\\system.reg",
                 Text(u"Z:\\srv\\other\\notes.txt"),
                 Text(u"Z:\\usr\\lib\\libc.so.6"),
                 Text(u"Z:\\tmp\\x"),
                 Text(u"Z:\\opt\\games\\readme"),
                 Text(u"Z:\\run\\media\\player\\disk\\Games\\Tessarine\\Tessarine.exe"),
             }) {
            files.Add(file);
        }
        if (userLinks) files.AddUnixLink(u"C:\\users\\root\\Documents", kHome + u"\\Documents");
        // As Wine names them: through Z:, or by their Unix names without it.
        const auto nt = [this](const Text& unixPath) {
            Text unixName = unixPath;
            std::replace(unixName.begin(), unixName.end(), u'/', u'\\');
            return rootAsZ ? u"\\??\\" + wineMachine.Unix(unixPath) : u"\\??\\unix" + unixName;
        };
        wine.variables = {{u"WINEHOMEDIR", nt(u"/srv/player")}, {u"WINECONFIGDIR", nt(prefix)}};
    }

    struct Row {
        Text folder;
        bool passes;
    };

    void ExpectRows(std::initializer_list<Row> rows) {
        uninstall::RemovalActions fresh{shell.Of(files)};
        for (const Row& row : rows) {
            EXPECT_EQ(static_cast<bool>(fresh.JudgeFolder(row.folder)), row.passes)
                << fakes::Utf8(row.folder);
        }
    }

    fakes::FakeWineSide& wine = *shell.wine;
    fakes::WineMachine wineMachine{files, wine, Text()};
    bool rootAsZ = true;
    bool userLinks = true;  // the user folders Unix links into the home, as Wine makes them
};

TEST_F(UnixSideTest, OnTheUnixRootOnlyTheHomesOwnFoldersPass) {
    ExpectRows({
        {kHome + u"\\Games\\Tessarine", true},
        {kHome + u"\\Games", true},
        // the home, what holds it and what lies beside it
        {kHome, false},
        {u"Z:\\srv", false},
        {u"Z:\\srv\\other", false},
        {u"Z:\\usr", false},
        {u"Z:\\usr\\lib", false},
        {u"Z:\\tmp", false},
        {u"Z:\\run\\media\\player\\disk\\Games\\Tessarine", false},
        // the home's dot folders, prefixes and this prefix
        {kHome + u"\\.config", false},
        {kHome + u"\\.config\\app", false},
        {kHome + u"\\.local\\share\\Steam", false},
        {kPrefix, false},
        {kPrefix + u"\\dosdevices", false},
        {kHome + u"\\Games\\pfx", false},
        {kHome + u"\\Games\\pfx\\drive_c\\Games\\Tessarine", false},
        // the prefix's own drive, which lies in ~/.wine
        {u"C:\\Games\\Tessarine", true},
        {u"C:\\users\\root\\AppData\\Roaming\\.minecraft", true},
        {kPrefix + u"\\drive_c\\Games\\Tessarine", true},
    });
    // A file too: a launcher in the Unix system folders is never deleted.
    uninstall::RemovalActions run{shell.Of(files)};
    EXPECT_TRUE(uninstall::Refused(run.DeleteLauncher(u"Z:\\usr\\lib\\libc.so.6")));
    EXPECT_TRUE(files.Has(u"Z:\\usr\\lib\\libc.so.6"));
    EXPECT_TRUE(
        uninstall::Deleted(run.DeleteLauncher(kHome + u"\\Games\\Tessarine\\Tessarine.exe")));
}

// With D: mapped to the home, Wine names everything of the home on D:, and
// WINEHOMEDIR is that drive's root.
TEST_F(UnixSideTest, ADriveAtTheHomeKeepsWhatTheHomeKeeps) {
    wineMachine.Map(u'D', u"/srv/player");
    wine.variables[u"WINEHOMEDIR"] = u"\\??\\D:\\";
    ExpectRows({
        {u"D:\\.ssh", false},
        {u"D:\\.config", false},
        {u"D:\\.local\\share\\Steam", false},
        {u"D:\\Games\\Tessarine", true},
        {kHome + u"\\Games\\Tessarine", true},
        {u"Z:\\srv", false},
        {u"Z:\\srv\\other", false},
    });
    uninstall::RemovalActions run{shell.Of(files)};
    const auto key = run.DeleteLauncher(kHome + u"\\.ssh\\id_ed25519");
    EXPECT_TRUE(uninstall::Refused(key));
    EXPECT_TRUE(files.Has(kHome + u"\\.ssh\\id_ed25519"));
}

// Drives below the home: what they reach is judged where it lies.
TEST_F(UnixSideTest, DrivesBelowTheHomeAreJudgedWhereTheyLie) {
    wineMachine.Map(u'D', u"/srv/player/.local/share/Steam");
    wineMachine.Map(u'E', u"/srv/player/Games");
    files.Add(u"E:\\.cache\\shaders.bin");
    ExpectRows({
        {u"D:\\config", false},
        {u"D:\\userdata", false},
        {kHome + u"\\.local\\share\\Steam\\userdata", false},  // named D:\userdata
        {u"E:\\.cache", false},
        {u"E:\\Tessarine", true},
        {kHome + u"\\Games\\Tessarine", true},  // named E:\Tessarine
        {u"E:\\pfx", false},
    });
}

// A home that is a link lies elsewhere: a drive at its real place reaches it
// under other names.
TEST_F(UnixSideTest, AHomeThatIsALinkIsKeptWhereItReallyLies) {
    files.Rename(kHome, u"Z:\\data\\srv\\player");
    files.AddUnixLink(kHome, u"Z:\\data\\srv\\player");
    files.mappedDrives[u"C:"] = u"Z:\\data\\srv\\player\\.wine\\drive_c";
    wineMachine.Map(u'D', u"/data");
    ExpectRows({
        {u"D:\\srv\\player\\.ssh", false},
        {u"D:\\srv\\player", false},
        {u"D:\\srv", false},
        {u"D:\\", false},
        {u"D:\\srv\\player\\Games\\Tessarine", true},
        {kHome + u"\\Games\\Tessarine", true},  // the same folder, through the link
        {kHome + u"\\.config", false},
    });
}

// The prefix outside the home, the user folders real ones, as Proton leaves
// them: the home is kept as the home, not as what holds the prefix or a
// known folder; on a drive of its own, what lies in the prefix but outside
// its drive_c is kept too.
TEST_F(UnixSideTest, APrefixOutsideTheHomeKeepsTheHome) {
    userLinks = false;
    Build(u"/opt/games/pfx");
    wineMachine.Map(u'P', u"/opt/games");
    ExpectRows({
        {kHome, false},
        {u"Z:\\srv", false},
        {u"Z:\\opt\\games", false},
        {u"Z:\\opt\\games\\pfx", false},
        {u"P:\\pfx", false},
        {u"P:\\pfx\\dosdevices", false},
        {kHome + u"\\Games\\Tessarine", true},
        {kHome + u"\\.wine", false},
        {u"C:\\Games\\Tessarine", true},
    });
}

// A dot folder of the home reached another way than through the home, by a
// drive mapped to a link to it or to another name of it: kept all the same.
TEST_F(UnixSideTest, ADotFolderOfTheHomeReachedAnotherWayIsKept) {
    files.AddUnixLink(u"Z:\\data\\cache", kHome + u"\\.cache");
    wineMachine.Map(u'E', u"/data/cache");
    fakes::Node twin = fakes::FolderNode();
    twin.fileIndex = files.nodes.at(kHome + u"\\.config").id;
    files.Add(u"Z:\\mnt\\cfg", twin);
    files.Add(u"Z:\\mnt\\cfg\\app\\settings.ini");
    wineMachine.Map(u'D', u"/mnt");
    ExpectRows({
        {u"E:\\thumbnails", false},
        {u"D:\\cfg", false},
        {u"D:\\cfg\\app", false},
    });
}

// A drive of its own on another disk: a folder there with the home's index
// on its volume is not the home.
TEST_F(UnixSideTest, AFolderOnAnotherDiskIsNotTakenForTheHome) {
    fakes::Node disk = fakes::FolderNode();
    disk.fileSystem = 0xD15C;
    files.Add(u"Z:\\mnt\\disk", disk);
    fakes::Node twin = fakes::FolderNode();
    twin.fileIndex = files.nodes.at(kHome).id;
    files.Add(u"Z:\\mnt\\disk\\Tessarine", twin);
    files.Add(u"Z:\\mnt\\disk\\Tessarine\\Tessarine.exe");
    wineMachine.Map(u'E', u"/mnt/disk");
    ExpectRows({
        {u"E:\\Tessarine", true}, {u"Z:\\mnt\\disk\\Tessarine", true},  // named E:\Tessarine
    });
}

// Another drive spelt through Z: is judged on the deepest drive, as Wine
// names it: an SD card reached only through Z: is kept, one of its own goes.
TEST_F(UnixSideTest, AFolderIsJudgedOnTheDeepestDriveThatReachesIt) {
    ExpectRows({{u"Z:\\run\\media\\player\\disk\\Games\\Tessarine", false}});
    wineMachine.Map(u'F', u"/run/media/player/disk");
    ExpectRows({
        {u"Z:\\run\\media\\player\\disk\\Games\\Tessarine", true},
        {u"F:\\Games\\Tessarine", true},
    });
}

// Without Z:, a folder that no drive reaches has only its Unix name, and
// nothing on no drive is removed.
TEST_F(UnixSideTest, WithoutZTheDrivesOfTheirOwnAreJudgedAsBefore) {
    rootAsZ = false;
    Build();
    wineMachine.Map(u'E', u"/srv/player/Games");
    ExpectRows({
        {u"C:\\Games\\Tessarine", true},
        {u"E:\\Tessarine", true},
        {u"E:\\.cache", false},
    });
    uninstall::RemovalActions run{shell.Of(files)};
    EXPECT_FALSE(run.JudgeFolder(u"Z:\\srv\\player\\Games\\Tessarine"));
}

// The environment is the user's: a home that is missing, of another form or
// names no folder is none, and then only this prefix's own drive passes.
TEST_F(UnixSideTest, AHomeThatIsNoneKeepsAllButThePrefixsOwnDrive) {
    const std::optional<Text> homes[] = {
        std::nullopt,
        Text(u""),
        kHome,                                                       // not "\??\..."
        u"\\??\\Z:\\srv\\nobody",                                   // nothing there
        u"\\??\\Z:\\srv\\player\\Games\\Tessarine\\Tessarine.exe",  // a file
        u"\\??\\\\\\server\\share\\player",                          // no drive
        u"\\??\\unix\\srv\\..\\player",
    };
    for (const auto& home : homes) {
        SCOPED_TRACE(home ? fakes::Utf8(*home) : "unset");
        if (home) {
            wine.variables[u"WINEHOMEDIR"] = *home;
        } else {
            wine.variables.erase(u"WINEHOMEDIR");
        }
        wineMachine.Map(u'D', u"/srv/player");
        ExpectRows({
            {kHome + u"\\Games\\Tessarine", false},
            {u"D:\\Games\\Tessarine", false},
            {u"D:\\.ssh", false},
            {u"Z:\\usr", false},
            {u"C:\\Games\\Tessarine", true},
        });
    }
    // Wine's Unix form names the home too.
    wine.variables[u"WINEHOMEDIR"] = u"\\??\\unix\\srv\\player";
    ExpectRows({{kHome + u"\\Games\\Tessarine", true}, {u"D:\\.ssh", false}});
}

// A drive whose link Wine does not tell cannot be judged: nothing on it goes.
TEST_F(UnixSideTest, ADriveWhoseLinkIsNotKnownKeepsAll) {
    wineMachine.Map(u'E', u"/srv/player/Games");
    wine.links.erase(u'E');
    ExpectRows({{u"E:\\Tessarine", false}, {u"C:\\Games\\Tessarine", true}});
}

// A launcher that is not there is removed already only where a launcher
// there could be deleted: the Unix side judges the first folder on its way
// that is there.
TEST_F(UnixSideTest, ALauncherRemovedAlreadyIsTakenSoOnlyWhereItCouldGo) {
    wineMachine.Map(u'E', u"/srv/player/Games");
    const struct {
        Text path;
        bool gone;
    } rows[] = {
        {kHome + u"\\Games\\Tessarine\\Gone.exe", true},
        {kHome + u"\\Games\\Removed\\Tessarine\\Gone.exe", true},
        {u"E:\\Tessarine\\Gone.exe", true},
        {u"C:\\Games\\Tessarine\\Gone.exe", true},
        {u"C:\\Gone.exe", false},  // at the drive's root: the prefix's drive_c itself
        {kHome + u"\\Gone.exe", false},
        {kHome + u"\\Removed\\Gone.exe", false},
        {kHome + u"\\.config\\app\\Gone.exe", false},
        {kHome + u"\\.local\\Removed\\Gone.exe", false},
        {u"E:\\.cache\\Gone.exe", false},
        {kPrefix + u"\\Gone.exe", false},
        {kHome + u"\\Games\\pfx\\drive_c\\Games\\Gone.exe", false},
        {u"Z:\\usr\\lib\\Gone.so", false},
        {u"Z:\\Gone.exe", false},
        {u"Z:\\srv\\other\\Gone.exe", false},
    };
    uninstall::RemovalActions run{shell.Of(files)};
    for (const auto& row : rows) {
        SCOPED_TRACE(fakes::Utf8(row.path));
        const auto result = run.DeleteLauncher(row.path);
        EXPECT_FALSE(uninstall::Deleted(result));
        EXPECT_EQ(run.LauncherGone(row.path, result), row.gone);
    }
}

// A removed tree never enters what it must keep: a prefix inside it (as a
// Steam library keeps one per game), a folder that is the home by another
// name, and another disk mounted inside it stay whole with the folders
// above them; the rest goes.
TEST_F(UnixSideTest, ARemovedTreeKeepsPrefixesTheHomeAndOtherDisks) {
    const Text holder = u"C:\\Games\\Holder";
    const Text library = kHome + u"\\Games\\SteamLibrary";
    const Text compat = library + u"\\steamapps\\compatdata\\999";
    for (const Text& file : {
             holder + u"\\game.dll",
             holder + u"\\pfx\\system.reg",
             holder + u"\\pfx\\drive_c\\users\\root\\Saved Games\\save.dat",
             compat + u"\\pfx\\system.reg",
             compat + u"\\pfx\\drive_c\\windows\\win.ini",
             compat + u"\\version",
             library + u"\\steamapps\\common\\Game\\game.exe",
         }) {
        files.Add(file);
    }
    // The home mounted again inside the tree: the same folder.
    fakes::Node bound = fakes::FolderNode();
    bound.fileIndex = files.nodes.at(kHome).id;
    files.Add(holder + u"\\srv", bound);
    files.Add(holder + u"\\srv\\.ssh\\id_ed25519");
    fakes::Node disk = fakes::FolderNode();
    disk.fileSystem = 0xD15C;
    files.Add(holder + u"\\card", disk);
    files.Add(holder + u"\\card\\photo.jpg");

    for (const Text& root : {holder, library}) {
        uninstall::RemovalActions run{shell.Of(files)};
        uninstall::Cleanup cleanup{run, nullptr};
        cleanup.Take(root);
        (void)cleanup.Finish();
    }
    EXPECT_FALSE(files.Has(holder + u"\\game.dll"));
    EXPECT_TRUE(files.Has(holder + u"\\pfx\\drive_c\\users\\root\\Saved Games\\save.dat"));
    EXPECT_TRUE(files.Has(holder + u"\\pfx\\system.reg"));
    EXPECT_TRUE(files.Has(holder + u"\\srv\\.ssh\\id_ed25519"));
    EXPECT_TRUE(files.Has(holder + u"\\card\\photo.jpg"));
    EXPECT_TRUE(files.Has(compat + u"\\pfx\\drive_c\\windows\\win.ini"));
    EXPECT_TRUE(files.Has(compat + u"\\pfx\\system.reg"));
    EXPECT_FALSE(files.Has(compat + u"\\version"));
    EXPECT_FALSE(files.Has(library + u"\\steamapps\\common"));
}

// Under Wine a deletion goes by name when the handle closes: when the
// folder was moved meanwhile (swapped for a link, as another program of the
// user may do), it no longer opens by its path as the folder held, the
// deletion is taken back and nothing more is removed.
TEST_F(UnixSideTest, ADeletionWhoseFolderMovedMeanwhileIsTakenBackAndTheRemovalStops) {
    const Text install = kHome + u"\\Games\\Mods";
    for (int i = 0; i < 40; ++i)
        files.Add(install + u"\\mods\\" + Text(1, u'a' + i % 26) + Text(i / 26 + 1, u'x') +
                  u".jar");
    bool moved = false;
    Text asked;  // the file whose deletion was asked, by its name after the move
    files.onDelete = [&](const Text& path) {
        if (moved || !path.ends_with(u".jar")) return;
        moved = true;
        asked = kHome + u"\\Games\\moved" + path.substr(path.rfind(u'\\'));
        files.Rename(install + u"\\mods", kHome + u"\\Games\\moved");
    };
    uninstall::RemovalActions run{shell.Of(files)};
    uninstall::Cleanup cleanup{run, nullptr};
    cleanup.Take(install);
    (void)cleanup.Finish();
    EXPECT_TRUE(moved);
    EXPECT_EQ(files.Below(kHome + u"\\Games\\moved").size(), 40u);
    EXPECT_TRUE(files.Has(install));
    EXPECT_TRUE(files.Has(asked)) << "the deletion was not taken back: " << fakes::Utf8(asked);
}

// The copy under Wine: a folder handed over in a prefix is not touched; in
// the home, a Unix link inside is neither entered nor deleted, and the
// uninstaller stays with it.
TEST_F(UnixSideTest, TheCopyFinishesOnlyWhatTheUnixSidePasses) {
    const Text inPrefix = kHome + u"\\Games\\pfx\\drive_c\\Games\\Tessarine";
    files.Add(inPrefix + u"\\TSUninstaller.exe");
    auto before = files.Below(kHome + u"\\Games\\pfx");
    uninstall::RemovalActions run{shell.Of(files)};
    EXPECT_FALSE(run.FinishAfterExit(files.Open(inPrefix, uninstall::OpenFor::Removal),
                                     inPrefix + u"\\TSUninstaller.exe", false));
    EXPECT_EQ(files.Below(kHome + u"\\Games\\pfx"), before);

    const Text install = kHome + u"\\Games\\Tessarine";
    files.Add(install + u"\\TSUninstaller.exe");
    files.Add(install + u"\\runtime\\java.dll");
    files.AddUnixLink(install + u"\\saves", kHome + u"\\Documents");
    EXPECT_FALSE(run.FinishAfterExit(files.Open(install, uninstall::OpenFor::Removal),
                                     install + u"\\TSUninstaller.exe", false));
    EXPECT_TRUE(files.Has(kHome + u"\\Documents\\letter.txt"));
    EXPECT_TRUE(files.Has(install + u"\\TSUninstaller.exe"));
    EXPECT_FALSE(files.Has(install + u"\\runtime"));
    EXPECT_FALSE(files.Has(install + u"\\Tessarine.exe"));
}

// A drive's link made absolute against the prefix's dosdevices folder.
TEST(DriveTarget, IsTheLinkMadeAbsoluteAgainstDosdevices) {
    const Text c = u"/srv/p/.wine/dosdevices/c:/";
    const struct {
        Text link;
        std::optional<Text> target;
    } rows[] = {
        {u"../drive_c", u"/srv/p/.wine/drive_c"},
        {u"/", u"/"},
        {u"/srv/p/", u"/srv/p"},
        {u"../../../../..", u"/"},
        {u"./../unix/./data", u"/srv/p/.wine/unix/data"},
        {u"/mnt//games/", u"/mnt/games"},
        {u"", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(uninstall::DriveTarget(row.link, c), row.target) << fakes::Utf8(row.link);
    }
    EXPECT_EQ(uninstall::DriveTarget(u"../drive_c", u"C:\\x"), std::nullopt);
    EXPECT_EQ(uninstall::DriveTarget(u"/srv", u"C:\\x"), Text(u"/srv"));
}

// On Windows none of this applies: a drive Z: is a drive like any other.
TEST_F(UnixSideTest, OnWindowsNothingOfThisApplies) {
    shell.wine.reset();
    ExpectRows({
        {u"Z:\\usr", true},
        {u"Z:\\srv\\other", true},
        {kHome + u"\\.config", true},
    });
}

}  // namespace
