#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "DangerousLocations.h"
#include "Fakes.h"
#include "uninstall/Cleanup.h"
#include "uninstall/KnownFolders.h"
#include "uninstall/Removal.h"

namespace {

using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;
using uninstall::KnownFolder;

// What a final clean-up leaves done: each topmost path that is gone.
std::string Removal(const std::string& path) { return "gone " + path; }
const std::string kGameData = Removal("C:\\users\\root\\AppData\\Roaming\\.minecraft");
const std::string kShortcut = Removal("C:\\users\\root\\Desktop\\Tessarine.lnk");

using Volume = std::map<Text, fakes::Node>;

class RemovalActionsTest : public testing::Test, protected fakes::Machine {
protected:
    void SetUp() override {
        for (const char16_t* folder : {
                 u"C:\\Games\\Tessarine & Co (^1)!",
                 u"C:\\Игры\\Мой Tessarine",
                 u"C:\\users\\root\\Games\\Tessarine",
                 u"C:\\users\\Other\\Games\\Tessarine",
                 u"C:\\users\\Public\\Tessarine",
             }) {
            files.AddFolder(folder);
        }
        files.Add(u"C:\\Games\\100%", fakes::FolderNode(u"100~1"));
        files.AddLink(u"C:\\users\\root\\j", u"C:\\Program Files");
        files.AddLink(u"C:\\users\\root\\sys", u"C:\\windows\\system32");
        files.AddLink(u"C:\\Games\\Shortcut", u"C:\\Games\\Tessarine");
        files.AddFolder(u"C:\\Games\\Tessarine2");
        // Twins of refused folders that only a name ending in a dot or a
        // space tells apart; a program that takes them by path reaches the
        // real ones.
        files.Add(u"C:\\ProgramData.", fakes::FolderNode(u"PROGRA~3"));
        files.Add(u"C:\\ProgramData.\\Microsoft\\x.dat");
        files.Add(u"C:\\users\\root ", fakes::FolderNode(u"ROOT~1"));
        files.Add(u"C:\\users\\root \\Documents\\y.dat");
        files.Add(u"C:\\ProgramData ", fakes::FolderNode(u"PROGRA~4"));
        files.Add(u"C:\\ProgramData \\Microsoft\\z.dat");
        volume = files.nodes;
    }

    // Runs a final clean-up with the install folder given, and the removals
    // after the window has closed; gives what they did.
    std::vector<std::string> CleanUp(const Text& location) {
        files.nodes = volume;
        return CleanUpAsIs(location);
    }

    // One run's clean-up, judged by what the volume is now.
    std::vector<std::string> CleanUpAsIs(const Text& location) {
        const Volume before = files.nodes;
        log.clear();
        afterExit.handedOver.clear();
        uninstall::RemovalActions run{shell.Of(files, &afterExit)};
        fakes::Hive empty;
        uninstall::Cleanup cleanup{
            run, [&] { return std::make_unique<fakes::FakeRegistry>(empty, log); }};
        cleanup.Start(location);
        (void)cleanup.Finish();
        return Done(before);
    }

    // The hand-overs, then every path of before that is gone while its
    // folder is still there.
    std::vector<std::string> Done(const Volume& before) const {
        std::vector<std::string> done;
        for (const Text& folder : afterExit.handedOver) {
            done.push_back("hand over " + fakes::Utf8(folder) +
                           (afterExit.starts ? "" : " (fails)"));
        }
        for (const auto& [path, node] : before) {
            const Text parent = path.substr(0, path.rfind(u'\\'));
            if (!files.Has(path) && (parent.size() == 2 || files.Has(parent))) {
                done.push_back(Removal(fakes::Utf8(path)));
            }
        }
        return done;
    }

    Volume volume;  // what each CleanUp starts from
};

// Folders are judged by the path the file system gives for them, and what is
// removed is what was judged. The folders themselves are the rows of
// tests/support/dangerous-locations.txt (below); these are the ways of
// naming one.
TEST_F(RemovalActionsTest, InstallFolderIsHandedOverOnlyWhenSafe) {
    struct Case {
        Text location;
        std::optional<std::string> removed;  // the path handed to rd, if any
    };
    const Case cases[] = {
        {u"C:\\Games\\Tessarine\\", "C:\\Games\\Tessarine"},
        {u"c:/games/old/../TESSARINE", "C:\\Games\\Tessarine"},
        {u"C:\\PROGRA~1\\Tessarine", "C:\\Program Files\\Tessarine"},
        // unusable, missing or relative
        {u"", std::nullopt},
        {u"C:\\Games\\\"Tessarine\"", std::nullopt},
        {u"C:\\Games\\%USERNAME%", std::nullopt},
        {u"C:\\Games\\100%", std::nullopt},
        {u"C:\\Games\\Gone", std::nullopt},
        {u"..", std::nullopt},
        {u"C:", std::nullopt},
        {u"C:..\\Games", std::nullopt},
        {u"Games\\Tessarine", std::nullopt},
        {u"\\Games", std::nullopt},
        // roots and protected folders, or what holds them, by other names
        {u"C:\\Games\\..\\..\\..", std::nullopt},
        {u"C:\\users\\root\\AppData\\Roaming\\..\\..", std::nullopt},
        {u"C:\\windows\\system32\\..", std::nullopt},
        {u"C:\\PROGRA~1", std::nullopt},
        {u"C:\\users\\root\\DOCUME~1", std::nullopt},
        // below a protected folder, by a short name
        {u"C:\\PROGRA~2\\Microsoft", std::nullopt},
        // aliases a string cannot see
        {u"\\\\localhost\\C$\\Windows", std::nullopt},
        {u"\\\\localhost\\C$\\Games\\Tessarine", std::nullopt},
        {u"\\\\server\\share\\Tessarine", std::nullopt},
        {u"C:\\users\\root::$INDEX_ALLOCATION", std::nullopt},
        {u"C:\\Games\\Tessarine::$INDEX_ALLOCATION", std::nullopt},
        {u"C:\\users\\All Users\\Microsoft", std::nullopt},
        {u"C:\\users\\root\\sys\\drivers", std::nullopt},
        // Links above are followed: judged where they lead, which no check can
        // tell from the launcher's own folder when it lies outside the areas.
        {u"C:\\users\\root\\j\\OtherApp", "C:\\Program Files\\OtherApp"},
        // A link as the install folder is never entered.
        // a link: deleted itself, what it leads to stays
        {u"C:\\Games\\Shortcut", "C:\\Games\\Shortcut"},
        {u"\\\\?\\C:\\Games\\Tessarine", std::nullopt},
        // names the system's normalisation would change
        {u"C:\\PROGRA~3", std::nullopt},
        {u"C:\\PROGRA~3\\Microsoft", std::nullopt},
        {u"C:\\users\\ROOT~1", std::nullopt},
        {u"C:\\users\\ROOT~1\\Documents", std::nullopt},
        {u"C:\\PROGRA~4", std::nullopt},
        {u"C:\\PROGRA~4\\Microsoft", std::nullopt},
        {u"C:\\Games\\100~1", std::nullopt},  // a percent sign behind a short name
        {u"\\\\.\\C:\\Games", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.location));
        std::vector<std::string> expected{kGameData, kShortcut};
        if (c.removed) expected.push_back(Removal(*c.removed));
        EXPECT_THAT(CleanUp(c.location), UnorderedElementsAreArray(expected));
    }
}

// Every row of tests/support/dangerous-locations.txt, on a Windows 10/11
// machine as a 32-bit process sees it: its hundred known folders and the
// 64-bit Program Files. Each row's folder holds a file of its own.
TEST_F(RemovalActionsTest, TheDangerousLocationsStayAndTheFoldersBesideThemGo) {
    shell.knownFolders.folders = fakes::HundredKnownFolders();
    shell.sixtyFourBitProgramFolders = {u"C:\\Program Files", u"C:\\Program Files\\Common Files"};
    const Text profile = u"C:\\users\\root";
    const testkit::Placeholders machine = {
        {"drive", u"C:"},
        {"windows", u"C:\\Windows"},
        {"system", u"C:\\Windows\\System32"},
        {"syswow64", u"C:\\Windows\\SysWOW64"},
        {"programfiles", u"C:\\Program Files (x86)"},
        {"commonfiles", u"C:\\Program Files (x86)\\Common Files"},
        {"programfiles64", u"C:\\Program Files"},
        {"commonfiles64", u"C:\\Program Files\\Common Files"},
        {"programdata", u"C:\\ProgramData"},
        {"users", u"C:\\Users"},
        {"profile", profile},
        {"roaming", profile + u"\\AppData\\Roaming"},
        {"local", profile + u"\\AppData\\Local"},
        {"temp", shell.temporaryFolder},
        {"public", u"C:\\users\\Public"},
    };
    std::ifstream file(TSU_DANGEROUS_LOCATIONS, std::ios::binary);
    ASSERT_TRUE(file) << TSU_DANGEROUS_LOCATIONS;
    std::ostringstream text;
    text << file.rdbuf();
    const auto read = testkit::ReadDangerousLocations(text.str(), machine);
    EXPECT_THAT(read.errors, testing::IsEmpty());
    ASSERT_FALSE(read.rows.empty());
    for (const auto& row : read.rows) {
        files.Add(row.path + (row.path.ends_with(u'\\') ? u"" : u"\\") + u"tsu-sentinel.txt");
    }
    volume = files.nodes;
    const auto protectedFolders = uninstall::ProtectedFolders(shell);
    for (const auto& row : read.rows) {
        SCOPED_TRACE(row.written + " as " + fakes::Utf8(row.path));
        std::set<std::string> expected{kGameData, kShortcut};
        if (row.outcome == testkit::Outcome::Removed)
            expected.insert(Removal(fakes::Utf8(row.path)));
        EXPECT_THAT(CleanUp(row.path), UnorderedElementsAreArray(expected.begin(), expected.end()));
        if (row.outcome == testkit::Outcome::Protected) {
            EXPECT_TRUE(
                std::any_of(protectedFolders.begin(), protectedFolders.end(),
                            [&](const Text& folder) { return files.SameName(folder, row.path); }))
                << "not among the protected folders";
        }
    }
}

// The shell folders come from HKCU and can be redirected: they are used
// wherever they resolve to a local folder outside the refused areas.
TEST_F(RemovalActionsTest, ShellFoldersAreUsedWhereverTheyResolveOutsideTheRefusedAreas) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::optional<std::string> gameData;  // the .minecraft handed over, if any
        std::optional<std::string> shortcut;  // the shortcut deleted, if any
    };
    const Text roaming = u"C:\\users\\root\\AppData\\Roaming";
    const Text desktop = u"C:\\users\\root\\Desktop";
    const std::string ownGameData = "C:\\users\\root\\AppData\\Roaming\\.minecraft";
    const std::string ownShortcut = "C:\\users\\root\\Desktop\\Tessarine.lnk";
    const auto redirect = [&](KnownFolder id, const Text& to, const Text& item) {
        files.Add(to + item);
        shell.folders[id] = to;
    };
    const Case cases[] = {
        {"as installed", [] {}, ownGameData, ownShortcut},
        {"roaming redirected to another drive",
         [&] { redirect(KnownFolder::RoamingAppData, u"D:\\Roaming", u"\\.minecraft\\x"); },
         "D:\\Roaming\\.minecraft", ownShortcut},
        {"desktop redirected to another drive",
         [&] { redirect(KnownFolder::Desktop, u"D:\\Desktop", u"\\Tessarine.lnk"); }, ownGameData,
         "D:\\Desktop\\Tessarine.lnk"},
        {"desktop in a folder of one's own",
         [&] { redirect(KnownFolder::Desktop, u"C:\\Data\\Desktop", u"\\Tessarine.lnk"); },
         ownGameData, "C:\\Data\\Desktop\\Tessarine.lnk"},
        {"desktop inside OneDrive, placeholders all the way",
         [&] {
             const Text oneDrive = u"C:\\users\\root\\OneDrive";
             files.Add(oneDrive, fakes::ReparseNode(fakes::kTagCloudFolder, true));
             files.Add(oneDrive + u"\\Desktop", fakes::ReparseNode(fakes::kTagCloudFolder, true));
             files.Add(oneDrive + u"\\Desktop\\Tessarine.lnk",
                       fakes::ReparseNode(fakes::kTagCloud));
             shell.folders[KnownFolder::Desktop] = oneDrive + u"\\Desktop";
         },
         ownGameData, "C:\\users\\root\\OneDrive\\Desktop\\Tessarine.lnk"},
        {"roaming redirected to the profile itself",
         [&] { redirect(KnownFolder::RoamingAppData, u"C:\\users\\root", u"\\.minecraft\\x"); },
         "C:\\users\\root\\.minecraft", ownShortcut},
        {"roaming redirected to another user's",
         [&] {
             shell.folders[KnownFolder::RoamingAppData] = u"C:\\users\\Other\\AppData\\Roaming";
         },
         std::nullopt, ownShortcut},
        {"desktop redirected to the public one",
         [&] { shell.folders[KnownFolder::Desktop] = u"C:\\users\\Public\\Desktop"; }, ownGameData,
         std::nullopt},
        {"desktop redirected into the system's own data",
         [&] {
             redirect(KnownFolder::Desktop, roaming + u"\\Microsoft\\Windows", u"\\Tessarine.lnk");
         },
         ownGameData, std::nullopt},
        {"desktop redirected into the Windows folder",
         [&] { redirect(KnownFolder::Desktop, u"C:\\windows\\Temp", u"\\Tessarine.lnk"); },
         ownGameData, std::nullopt},
        {"roaming replaced by a junction to another user's",
         [&] {
             files.nodes.erase(roaming);
             files.AddLink(roaming, u"C:\\users\\Other\\AppData\\Roaming");
         },
         std::nullopt, ownShortcut},
        {"desktop a junction to another drive",
         [&] {
             files.nodes.erase(desktop + u"\\Tessarine.lnk");
             files.nodes.erase(desktop);
             files.Add(u"D:\\Desktop\\Tessarine.lnk");
             files.AddLink(desktop, u"D:\\Desktop");
         },
         ownGameData, "D:\\Desktop\\Tessarine.lnk"},
        {"roaming by a short name",
         [&] {
             shell.folders[KnownFolder::RoamingAppData] = u"C:\\users\\root\\APPDAT~1\\Roaming";
         },
         ownGameData, ownShortcut},
        {"roaming a UNC path", [&] { shell.folders[KnownFolder::RoamingAppData] = u"\\\\srv\\r"; },
         std::nullopt, ownShortcut},
        {"no game data folder", [&] { files.nodes.erase(roaming + u"\\.minecraft"); }, std::nullopt,
         ownShortcut},
        {"the shortcut a folder",
         [&] {
             files.nodes.erase(desktop + u"\\Tessarine.lnk");
             files.AddFolder(desktop + u"\\Tessarine.lnk");
         },
         ownGameData, std::nullopt},
        {"no profile known", [&] { shell.folders.erase(KnownFolder::Profile); }, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folders = shell.folders;
        files.nodes = volume;
        files.nodes[u"C:\\users\\root\\AppData"].shortName = u"APPDAT~1";
        c.change();
        std::vector<std::string> expected{Removal("C:\\Games\\Tessarine")};
        if (c.gameData) expected.push_back(Removal(*c.gameData));
        if (c.shortcut) expected.push_back(Removal(*c.shortcut));
        EXPECT_THAT(CleanUpAsIs(u"C:\\Games\\Tessarine"), UnorderedElementsAreArray(expected));
        shell.folders = folders;
    }
}

// A link as the last component (the install folder, .minecraft, the
// shortcut) is the link itself: judged where it lies, as a folder there
// would be, and never entered; what it leads to is never touched.
TEST_F(RemovalActionsTest, ALinkAtTheEndIsJudgedWhereItLiesAndNeverEntered) {
    files.AddLink(u"C:\\users\\Other\\Games", u"C:\\Games\\Tessarine");
    files.Add(u"D:\\Minecraft\\options.txt");
    files.nodes.erase(u"C:\\users\\root\\AppData\\Roaming\\.minecraft\\options.txt");
    files.nodes.erase(u"C:\\users\\root\\AppData\\Roaming\\.minecraft");
    files.AddLink(u"C:\\users\\root\\AppData\\Roaming\\.minecraft", u"D:\\Minecraft");
    files.AddLink(u"C:\\users\\root\\AppData\\Roaming\\Microsoft\\Link", u"C:\\Games");
    volume = files.nodes;
    const struct {
        Text folder;
        bool passes;
    } cases[] = {
        {u"C:\\Games\\Shortcut", true},
        {u"C:\\users\\root\\AppData\\Roaming\\.minecraft", true},
        {u"C:\\users\\root\\j", true},  // a link to Program Files, not Program Files
        {u"C:\\users\\Other\\Games", false},
        {u"C:\\users\\All Users", false},
        {u"C:\\users\\root\\AppData\\Roaming\\Microsoft\\Link", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.folder));
        const auto judged = actions.JudgeFolder(c.folder);
        EXPECT_EQ(static_cast<bool>(judged), c.passes);
        if (!judged) continue;
        EXPECT_TRUE(judged->link);
        EXPECT_EQ(judged->path, c.folder);
    }
    // The whole clean-up: the junctioned .minecraft and the linked install
    // folder go as links; what they lead to stays.
    EXPECT_THAT(CleanUp(u"C:\\Games\\Shortcut"),
                UnorderedElementsAreArray({kGameData, Removal("C:\\Games\\Shortcut"), kShortcut}));
    EXPECT_EQ(files.nodes.size(), volume.size() - 3);
    EXPECT_TRUE(files.Has(u"D:\\Minecraft\\options.txt"));
    EXPECT_TRUE(files.Has(u"C:\\Games\\Tessarine\\Tessarine.exe"));
}

// The shortcut as a symbolic link: the link goes, what it leads to stays.
TEST_F(RemovalActionsTest, AShortcutThatIsALinkIsDeletedAsItself) {
    const Text shortcut = u"C:\\users\\root\\Desktop\\Tessarine.lnk";
    for (const Text& target : {Text(u"C:\\windows\\system32\\kernel32.dll"),
                               Text(u"C:\\users\\Other\\Desktop\\tool.exe")}) {
        SCOPED_TRACE(fakes::Utf8(target));
        files.nodes = volume;
        files.nodes.erase(shortcut);
        files.AddLink(shortcut, target, false);
        const auto before = files.nodes;
        EXPECT_THAT(CleanUpAsIs(u""), UnorderedElementsAreArray({kGameData, kShortcut}));
        EXPECT_FALSE(files.Has(shortcut));
        EXPECT_TRUE(files.Has(target));
        EXPECT_EQ(files.nodes.size(),
                  before.size() - 3);  // the shortcut and .minecraft with its file
    }
}

// A game library moved to another drive with a junction left in its place.
TEST_F(RemovalActionsTest, AMovedLibraryIsRemovedWhereItLies) {
    files.Add(u"D:\\Games\\Tessarine\\Tessarine.exe");
    files.Add(u"D:\\Games\\Other\\game.exe");
    files.nodes.erase(u"C:\\Games\\Tessarine\\Tessarine.exe");
    for (auto it = files.nodes.begin(); it != files.nodes.end();) {
        it = it->first.rfind(u"C:\\Games", 0) == 0 ? files.nodes.erase(it) : std::next(it);
    }
    files.AddLink(u"C:\\Games", u"D:\\Games");
    volume = files.nodes;
    EXPECT_TRUE(uninstall::Deleted(actions.DeleteLauncher(u"C:\\Games\\Tessarine\\Tessarine.exe")));
    EXPECT_FALSE(files.Has(u"D:\\Games\\Tessarine\\Tessarine.exe"));
    EXPECT_THAT(CleanUp(u"C:\\Games\\Tessarine"),
                UnorderedElementsAreArray({kGameData, Removal("D:\\Games\\Tessarine"), kShortcut}));
    // The library itself, named by its junction: the junction alone goes.
    const auto library = actions.JudgeFolder(u"C:\\Games");
    ASSERT_TRUE(library);
    EXPECT_TRUE(library->link);
    EXPECT_THAT(CleanUp(u"C:\\Games"),
                UnorderedElementsAreArray({kGameData, Removal("C:\\Games"), kShortcut}));
    EXPECT_TRUE(files.Has(u"D:\\Games\\Other\\game.exe"));
    EXPECT_TRUE(files.Has(u"D:\\Games\\Tessarine\\Tessarine.exe"));
}

// The system's own list of known folders, a hundred of them: each one, and
// every folder that holds one, is kept; inside them a folder passes as
// before, unless it lies in a refused area. The list is read once for a run,
// and not for the first press.
TEST_F(RemovalActionsTest, EveryKnownFolderAndWhatHoldsItIsKept) {
    shell.knownFolders.folders = fakes::HundredKnownFolders();
    ASSERT_GE(shell.knownFolders.folders.size(), 100u);
    for (const auto& folder : shell.knownFolders.folders) {
        if (!folder.path) continue;
        if (folder.path->ends_with(u".library-ms")) {
            files.Add(*folder.path);
        } else {
            files.AddFolder(*folder.path + u"\\Tessarine");
        }
    }
    EXPECT_TRUE(uninstall::Deleted(actions.DeleteLauncher(u"C:\\Games\\Tessarine\\Tessarine.exe")));
    EXPECT_EQ(shell.protectedAsked, 0) << "the first press read the known folders";

    const auto within = [this](const Text& path, const Text& folder) {
        return path.size() >= folder.size() &&
               files.SameName(path.substr(0, folder.size()), folder) &&
               (path.size() == folder.size() || path[folder.size()] == u'\\');
    };
    const auto refusedArea = [&](const Text& path) {
        for (const char16_t* area :
             {u"C:\\Windows", u"C:\\ProgramData", u"C:\\users\\root\\AppData\\Roaming\\Microsoft",
              u"C:\\users\\root\\AppData\\Local\\Microsoft"}) {
            if (within(path, area)) return true;
        }
        return within(path, u"C:\\Users") && !within(path, u"C:\\users\\root");
    };
    int kept = 0;
    for (const auto& folder : shell.knownFolders.folders) {
        if (!folder.path || folder.path->ends_with(u".library-ms")) continue;
        const Text& path = *folder.path;
        SCOPED_TRACE(fakes::Utf8(path));
        if (folder.category == uninstall::FolderCategory::Virtual) {
            EXPECT_TRUE(actions.JudgeFolder(path)) << "a virtual folder has no place to keep";
            continue;
        }
        for (Text holder = path; holder.size() > 3;
             holder = holder.substr(0, holder.rfind(u'\\'))) {
            // There to be removed, as a folder, were it not kept.
            ASSERT_TRUE(uninstall::Resolve(files, holder, uninstall::Expect::Folder,
                                           uninstall::OpenFor::Inspection));
            EXPECT_FALSE(actions.JudgeFolder(holder)) << fakes::Utf8(holder) << " was not kept";
        }
        EXPECT_EQ(static_cast<bool>(actions.JudgeFolder(path + u"\\Tessarine")),
                  !refusedArea(path));
        ++kept;
    }
    EXPECT_GE(kept, 75);
    EXPECT_EQ(shell.protectedAsked, 1);
}

// As under Wine: the user's program files listed without a path, with its
// definition (the local application data and "Programs").
TEST_F(RemovalActionsTest, AKnownFolderWithoutAPathIsKeptWhereItsDefinitionPutsIt) {
    const Text programs = u"C:\\users\\root\\AppData\\Local\\Programs";
    shell.knownFolders.folders.push_back(
        {uninstall::FolderCategory::PerUser, std::nullopt, programs});
    EXPECT_THAT(CleanUp(programs), UnorderedElementsAreArray({kGameData, kShortcut}));
    EXPECT_THAT(CleanUp(programs + u"\\Tessarine"),
                UnorderedElementsAreArray(
                    {kGameData, kShortcut, Removal(fakes::Utf8(programs + u"\\Tessarine"))}));
}

// Under Wine the user's folders are Unix links into the home: a known folder
// is kept where it is named and where its handle's final path lies, with
// every folder above both.
TEST_F(RemovalActionsTest, AKnownFolderBehindALinkTheSystemDoesNotReportIsKeptAtItsTarget) {
    const Text documents = u"C:\\users\\root\\Documents";
    files.nodes.erase(documents);
    files.Add(u"D:\\home\\root\\Documents\\letter.txt");
    files.AddFolder(u"D:\\home\\root\\Games\\Tessarine");
    files.AddUnixLink(documents, u"D:\\home\\root\\Documents");
    for (const Text& kept : {Text(u"D:\\home\\root\\Documents"), Text(u"D:\\home\\root"),
                             Text(u"D:\\home"), documents}) {
        EXPECT_FALSE(actions.JudgeFolder(kept)) << fakes::Utf8(kept);
    }
    EXPECT_TRUE(actions.JudgeFolder(u"D:\\home\\root\\Games\\Tessarine"));
}

// A known folder that is a link (Documents moved to another drive with a
// junction left in its place): the link and what it leads to are both kept.
TEST_F(RemovalActionsTest, AKnownFolderThatIsALinkIsKeptWithWhatItLeadsTo) {
    const Text documents = u"C:\\users\\root\\Documents";
    files.nodes.erase(documents);
    files.Add(u"D:\\Documents\\Tessarine\\save.dat");
    files.AddLink(documents, u"D:\\Documents");
    EXPECT_FALSE(actions.JudgeFolder(documents));
    EXPECT_FALSE(actions.JudgeFolder(u"D:\\Documents"));
    const auto inside = actions.JudgeFolder(documents + u"\\Tessarine");
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->path, u"D:\\Documents\\Tessarine");
}

TEST_F(RemovalActionsTest, WithoutTheKnownFoldersNoFolderIsHandedOver) {
    shell.knownFolders.listed = false;
    EXPECT_THAT(CleanUp(u"C:\\Games\\Tessarine"), ElementsAreArray({kShortcut}));
    EXPECT_TRUE(uninstall::Deleted(actions.DeleteLauncher(u"C:\\Games\\Tessarine\\Tessarine.exe")));
}

TEST_F(RemovalActionsTest, WithoutTheSystemsFoldersNothingIsHandedOver) {
    for (KnownFolder folder :
         {KnownFolder::Windows, KnownFolder::ProgramData, KnownFolder::UserProfiles}) {
        const auto folders = shell.folders;
        shell.folders.erase(folder);
        EXPECT_THAT(CleanUp(u"C:\\Games\\Tessarine"), testing::IsEmpty());
        shell.folders = folders;
    }
}

TEST_F(RemovalActionsTest, FailedFolderLookupsSkipOnlyWhatNeedsThem) {
    shell.folders.erase(KnownFolder::RoamingAppData);
    EXPECT_THAT(CleanUp(u"C:\\Games\\Tessarine"),
                UnorderedElementsAreArray({Removal("C:\\Games\\Tessarine"), kShortcut}));

    shell.folders.erase(KnownFolder::Desktop);
    shell.folders[KnownFolder::RoamingAppData] = u"C:\\users\\root\\AppData\\Roaming";
    EXPECT_THAT(CleanUp(u"C:\\Games\\Tessarine"),
                UnorderedElementsAreArray({kGameData, Removal("C:\\Games\\Tessarine")}));
}

TEST_F(RemovalActionsTest, MissingShortcutIsNotAnError) {
    files.nodes.erase(u"C:\\users\\root\\Desktop\\Tessarine.lnk");
    volume = files.nodes;
    EXPECT_THAT(CleanUp(u""), ElementsAreArray({kGameData}));
}

// The program removes the folders itself: no command processor, no shell.
TEST_F(RemovalActionsTest, FolderRemovalsStartNothing) {
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        shell.elevated = elevated;
        EXPECT_THAT(
            CleanUp(u"C:\\Games\\Tessarine"),
            UnorderedElementsAreArray({kGameData, Removal("C:\\Games\\Tessarine"), kShortcut}));
        EXPECT_TRUE(shell.requests.empty());
        EXPECT_TRUE(shell.started.empty());
    }
}

TEST_F(RemovalActionsTest, EveryClickOnTheLinkOpensThePageWithoutTheElevatedToken) {
    const std::string desktop = "desktop open https://vk.com/tessarine";
    const std::string explorer = "start C:\\windows\\explorer.exe \"https://vk.com/tessarine\"";
    const std::string shellOpen = "shell open https://vk.com/tessarine";
    const struct {
        const char* what;
        bool elevated;
        bool desktopAnswers;
        fakes::Log once;
    } cases[] = {
        {"elevated: the desktop shell opens it", true, true, {desktop}},
        {"elevated, no desktop shell: its program", true, false, {desktop, explorer}},
        {"not elevated: the shell, with our own token", false, false, {shellOpen}},
        {"not elevated, the desktop shell not asked", false, true, {shellOpen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        shell.requests.clear();
        shell.elevated = c.elevated;
        shell.desktopAnswers = c.desktopAnswers;
        actions.OpenCommunityPage(9);
        actions.OpenCommunityPage(9);
        fakes::Log twice = c.once;
        twice.insert(twice.end(), c.once.begin(), c.once.end());
        EXPECT_THAT(log, ElementsAreArray(twice));
        if (c.elevated) {
            EXPECT_TRUE(shell.requests.empty()) << "the elevated token reached the shell";
        } else {
            const uninstall::ShellRequest page{9,   u"open", uninstall::kCommunityAddress,
                                               u"", u"",     uninstall::kShowDefault};
            EXPECT_THAT(shell.requests, ElementsAreArray({page, page}));
        }
    }
}

// The folder as the guard judged it, resolved, goes to the copy when the
// program's own image lies inside it; every other folder as before.
TEST_F(RemovalActionsTest, OnlyTheFolderThatHoldsTheImageGoesToTheCopy) {
    struct Case {
        std::optional<Text> image;
        Text location;
        std::vector<std::string> expected;
    };
    const std::string install = Removal("C:\\Games\\Tessarine");
    const Case cases[] = {
        {u"C:\\Games\\Tessarine\\TSUninstaller.exe",
         u"C:\\Games\\Tessarine",
         {kGameData, "hand over C:\\Games\\Tessarine", kShortcut}},
        {u"C:\\Games\\Tessarine\\bin\\TSUninstaller.exe",
         u"c:/games/old/../TESSARINE",
         {kGameData, "hand over C:\\Games\\Tessarine", kShortcut}},
        {u"C:\\users\\root\\AppData\\Roaming\\.minecraft\\TSUninstaller.exe",
         u"C:\\Games\\Tessarine",
         {"hand over C:\\users\\root\\AppData\\Roaming\\.minecraft", install, kShortcut}},
        {u"C:\\users\\root\\Downloads\\TSUninstaller.exe",
         u"C:\\Games\\Tessarine",
         {kGameData, install, kShortcut}},
        {u"C:\\Games\\Tessarine2\\TSUninstaller.exe",
         u"C:\\Games\\Tessarine",
         {kGameData, install, kShortcut}},
        {std::nullopt, u"C:\\Games\\Tessarine", {kGameData, install, kShortcut}},
        // The guard first: a refused folder goes nowhere, copy or not.
        {u"C:\\users\\root\\TSUninstaller.exe", u"C:\\users\\root", {kGameData, kShortcut}},
        // A link holds nothing: it is deleted itself, no copy is needed.
        {u"C:\\Games\\Tessarine\\TSUninstaller.exe",
         u"C:\\Games\\Shortcut",
         {kGameData, Removal("C:\\Games\\Shortcut"), kShortcut}},
        {u"C:\\Games\\Tessarine\\TSUninstaller.exe",
         u"\\\\localhost\\C$\\Games\\Tessarine",
         {kGameData, kShortcut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.location));
        afterExit.image = c.image;
        EXPECT_THAT(CleanUp(c.location), UnorderedElementsAreArray(c.expected));
    }
}

TEST_F(RemovalActionsTest, ACopyThatCannotStartLeavesTheRemovalAsBefore) {
    afterExit.image = u"C:\\Games\\Tessarine\\TSUninstaller.exe";
    afterExit.starts = false;
    const fakes::Log expected{kGameData, "hand over C:\\Games\\Tessarine (fails)",
                              Removal("C:\\Games\\Tessarine"), kShortcut};
    EXPECT_THAT(CleanUp(u"C:\\Games\\Tessarine"), UnorderedElementsAreArray(expected));
}

// Wine's Unix links as the roots: a .minecraft, an install folder, a shortcut
// or a launcher that is one opens as its target, under the target's final
// path. Each is refused: a deletion through its handle would take the
// target. The links and their targets stay as they are.
TEST_F(RemovalActionsTest, LinksTheSystemDoesNotReportAreKeptAtEveryRoot) {
    const Text roaming = u"C:\\users\\root\\AppData\\Roaming";
    const Text shortcut = u"C:\\users\\root\\Desktop\\Tessarine.lnk";
    files.Add(u"C:\\Shared\\minecraft\\saves\\world.dat");
    files.Add(u"C:\\Shared\\Tessarine\\Tessarine.exe");
    files.Add(u"C:\\Shared\\Tessarine.lnk");
    files.nodes.erase(roaming + u"\\.minecraft\\options.txt");
    files.nodes.erase(roaming + u"\\.minecraft");
    files.nodes.erase(shortcut);
    files.AddUnixLink(roaming + u"\\.minecraft", u"C:\\Shared\\minecraft");
    files.AddUnixLink(u"C:\\Games\\Linked", u"C:\\Shared\\Tessarine");
    files.AddUnixLink(shortcut, u"C:\\Shared\\Tessarine.lnk");
    files.AddUnixLink(u"C:\\Games\\Linked.exe", u"C:\\Shared\\Tessarine\\Tessarine.exe");
    volume = files.nodes;
    EXPECT_THAT(CleanUp(u"C:\\Games\\Linked"), testing::IsEmpty());
    EXPECT_EQ(files.nodes.size(), volume.size());
    const auto launcher = actions.DeleteLauncher(u"C:\\Games\\Linked.exe");
    EXPECT_FALSE(uninstall::Deleted(launcher));
    EXPECT_TRUE(uninstall::Refused(launcher));
    EXPECT_EQ(files.nodes.size(), volume.size());
}

// The local application data folder redirected off the profile still holds
// the system's own data: a desktop inside its Microsoft folder is not used.
TEST_F(RemovalActionsTest, ALocalFolderOffTheProfileKeepsItsSystemData) {
    const Text desktop = u"D:\\Local\\Microsoft\\Windows\\Desktop";
    files.Add(desktop + u"\\Tessarine.lnk");
    files.AddFolder(u"D:\\Local\\Temp");
    volume = files.nodes;
    shell.folders[KnownFolder::LocalAppData] = u"D:\\Local";
    shell.folders[KnownFolder::Desktop] = desktop;
    EXPECT_THAT(CleanUp(u""), ElementsAreArray({kGameData}));
    EXPECT_TRUE(files.Has(desktop + u"\\Tessarine.lnk"));
}

}  // namespace
