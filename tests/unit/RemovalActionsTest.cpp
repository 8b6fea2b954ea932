#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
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

class RemovalActionsTest : public testing::Test {
protected:
    void SetUp() override {
        fakes::AddMachine(files);
        for (const char16_t* folder : {
                 u"C:\\Games\\Tessarine & Co (^1)!",
                 u"C:\\Игры\\Мой Tessarine",
                 u"C:\\users\\root\\Games\\Tessarine",
                 u"C:\\users\\Other\\Games\\Tessarine",
                 u"C:\\users\\Public\\Tessarine",
                 u"C:\\Games\\100%",
             }) {
            files.AddFolder(folder);
        }
        files.AddLink(u"C:\\users\\root\\j", u"C:\\Program Files");
        files.AddLink(u"C:\\Games\\Shortcut", u"C:\\Games\\Tessarine");
        files.AddFolder(u"C:\\Games\\Tessarine2");
        // Twins of refused folders that only a name ending in a dot or a
        // space tells apart; a program that takes them by path reaches the
        // real ones.
        files.Add(u"C:\\ProgramData.", fakes::FolderNode(u"PROGRA~3"));
        files.Add(u"C:\\ProgramData.\\Microsoft\\x.dat");
        files.Add(u"C:\\users\\root ", fakes::FolderNode(u"ROOT~1"));
        files.Add(u"C:\\users\\root \\Documents\\y.dat");
        machine = files.nodes;
    }

    // Runs a final clean-up with the install folder given, and the removals
    // after the window has closed; gives what they did.
    std::vector<std::string> CleanUp(const Text& location) {
        files.nodes = machine;
        return CleanUpAsIs(location);
    }

    std::vector<std::string> CleanUpAsIs(const Text& location) {
        const Volume before = files.nodes;
        log.clear();
        actions.FinalCleanup(location);
        actions.RemoveHeldFolders();
        return Done(before);
    }

    // The hand-overs, then every path of before that is gone while its
    // folder is still there.
    std::vector<std::string> Done(const Volume& before) const {
        std::vector<std::string> done;
        for (const std::string& line : log) {
            if (line.starts_with("hand over")) done.push_back(line);
        }
        for (const auto& [path, node] : before) {
            const Text parent = path.substr(0, path.rfind(u'\\'));
            if (!files.Has(path) && (parent.size() == 2 || files.Has(parent))) {
                done.push_back(Removal(fakes::Utf8(path)));
            }
        }
        return done;
    }

    fakes::Log log;
    fakes::FakeFileSystem files{log};
    fakes::FakeShell shell{log};
    fakes::FakeAfterExit afterExit{log};
    uninstall::RemovalActions actions{files, shell, &afterExit};
    Volume machine;
};

// Folders are judged by the path the file system gives for them, and what is
// removed is what was judged.
TEST_F(RemovalActionsTest, InstallFolderIsHandedOverOnlyWhenSafe) {
    struct Case {
        Text location;
        std::optional<std::string> removed;  // the path handed to rd, if any
    };
    const Case cases[] = {
        {u"C:\\Games\\Tessarine", "C:\\Games\\Tessarine"},
        {u"C:\\Games\\Tessarine\\", "C:\\Games\\Tessarine"},
        {u"c:/games/old/../TESSARINE", "C:\\Games\\Tessarine"},
        {u"C:\\Program Files\\Tessarine", "C:\\Program Files\\Tessarine"},
        {u"C:\\PROGRA~1\\Tessarine", "C:\\Program Files\\Tessarine"},
        {u"C:\\users\\root\\AppData\\Local\\Programs\\Tessarine",
         "C:\\users\\root\\AppData\\Local\\Programs\\Tessarine"},
        {u"C:\\users\\root\\Games\\Tessarine", "C:\\users\\root\\Games\\Tessarine"},
        {u"C:\\Игры\\Мой Tessarine", "C:\\Игры\\Мой Tessarine"},
        {u"C:\\Games\\Tessarine & Co (^1)!", "C:\\Games\\Tessarine & Co (^1)!"},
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
        // roots and protected folders, or what holds them
        {u"C:\\", std::nullopt},
        {u"C:\\Games\\..\\..\\..", std::nullopt},
        {u"C:\\users", std::nullopt},
        {u"C:\\users\\root", std::nullopt},
        {u"C:\\users\\root\\AppData", std::nullopt},
        {u"C:\\users\\root\\AppData\\Roaming\\..\\..", std::nullopt},
        {u"C:\\windows\\system32\\..", std::nullopt},
        {u"C:\\Program Files", std::nullopt},
        {u"C:\\PROGRA~1", std::nullopt},
        {u"C:\\users\\root\\DOCUME~1", std::nullopt},
        // below a protected folder (T2)
        {u"C:\\windows\\system32\\drivers", std::nullopt},
        {u"C:\\Windows\\System32\\drivers\\etc", std::nullopt},
        {u"C:\\ProgramData\\Microsoft", std::nullopt},
        {u"C:\\PROGRA~2\\Microsoft", std::nullopt},
        {u"C:\\users\\Other", std::nullopt},
        {u"C:\\users\\Other\\Games\\Tessarine", std::nullopt},
        {u"C:\\users\\Default", std::nullopt},
        {u"C:\\users\\Public\\Tessarine", std::nullopt},
        {u"C:\\Config.Msi", std::nullopt},
        // aliases a string cannot see (T3)
        {u"\\\\localhost\\C$\\Windows", std::nullopt},
        {u"\\\\localhost\\C$\\Games\\Tessarine", std::nullopt},
        {u"\\\\server\\share\\Tessarine", std::nullopt},
        {u"C:\\users\\root::$INDEX_ALLOCATION", std::nullopt},
        {u"C:\\Games\\Tessarine::$INDEX_ALLOCATION", std::nullopt},
        {u"C:\\users\\root\\j\\OtherApp", std::nullopt},
        {u"C:\\users\\All Users\\Microsoft", std::nullopt},
        {u"C:\\Games\\Shortcut", std::nullopt},
        {u"\\\\?\\C:\\Games\\Tessarine", std::nullopt},
        // names the system's normalisation would change (R4)
        {u"C:\\PROGRA~3", std::nullopt},
        {u"C:\\PROGRA~3\\Microsoft", std::nullopt},
        {u"C:\\users\\ROOT~1", std::nullopt},
        {u"C:\\users\\ROOT~1\\Documents", std::nullopt},
        {u"\\\\.\\C:\\Games", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.location));
        std::vector<std::string> expected{kGameData, kShortcut};
        if (c.removed) expected.push_back(Removal(*c.removed));
        EXPECT_THAT(CleanUp(c.location), UnorderedElementsAreArray(expected));
    }
}

// The shell folders come from HKCU and can be redirected: they are used only
// when they resolve inside the user's own profile (T4).
TEST_F(RemovalActionsTest, ShellFoldersAreUsedOnlyInsideTheOwnProfile) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool gameData;
        bool shortcut;
    };
    const Text roaming = u"C:\\users\\root\\AppData\\Roaming";
    const Case cases[] = {
        {"as installed", [] {}, true, true},
        {"roaming redirected to another user's",
         [&] {
             shell.folders[KnownFolder::RoamingAppData] = u"C:\\users\\Other\\AppData\\Roaming";
         },
         false, true},
        {"desktop redirected to the public one",
         [&] { shell.folders[KnownFolder::Desktop] = u"C:\\users\\Public\\Desktop"; }, true, false},
        {"roaming redirected to the profile itself",
         [&] {
             files.Add(u"C:\\users\\root\\.minecraft\\x");
             shell.folders[KnownFolder::RoamingAppData] = u"C:\\users\\root";
         },
         false, true},
        {"roaming replaced by a junction to another user's",
         [&] {
             files.nodes.erase(roaming);
             files.AddLink(roaming, u"C:\\users\\Other\\AppData\\Roaming");
         },
         false, true},
        {".minecraft a junction to another user's",
         [&] {
             files.nodes.erase(roaming + u"\\.minecraft");
             files.AddLink(roaming + u"\\.minecraft", u"C:\\users\\Other\\AppData\\Roaming");
         },
         false, true},
        {"roaming by a short name",
         [&] {
             shell.folders[KnownFolder::RoamingAppData] = u"C:\\users\\root\\APPDAT~1\\Roaming";
         },
         true, true},
        {"no game data folder", [&] { files.nodes.erase(roaming + u"\\.minecraft"); }, false, true},
        {"the shortcut a link to a system file",
         [&] {
             files.nodes.erase(u"C:\\users\\root\\Desktop\\Tessarine.lnk");
             files.AddLink(u"C:\\users\\root\\Desktop\\Tessarine.lnk",
                           u"C:\\windows\\system32\\kernel32.dll", false);
         },
         true, false},
        {"the shortcut a folder",
         [&] {
             files.nodes.erase(u"C:\\users\\root\\Desktop\\Tessarine.lnk");
             files.AddFolder(u"C:\\users\\root\\Desktop\\Tessarine.lnk");
         },
         true, false},
        {"no profile known", [&] { shell.folders.erase(KnownFolder::Profile); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto folders = shell.folders;
        files.nodes = machine;
        files.nodes[u"C:\\users\\root\\AppData"].shortName = u"APPDAT~1";
        c.change();
        std::vector<std::string> expected{Removal("C:\\Games\\Tessarine")};
        if (c.gameData) expected.push_back(kGameData);
        if (c.shortcut) expected.push_back(kShortcut);
        EXPECT_THAT(CleanUpAsIs(u"C:\\Games\\Tessarine"), UnorderedElementsAreArray(expected));
        shell.folders = folders;
    }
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
    machine = files.nodes;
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
        {u"C:\\Games\\Tessarine\\TSUninstaller.exe",
         u"C:\\Games\\Shortcut",
         {kGameData, kShortcut}},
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

}  // namespace
