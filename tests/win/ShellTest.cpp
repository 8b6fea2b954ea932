// The shell side of the removal actions: known folders, path normalisation,
// the protected folders and processes really started.

#include <gtest/gtest.h>

#include <algorithm>

#include "Results.h"
#include "Support.h"
#include "adapters/Win32FileSystem.h"
#include "adapters/Win32System.h"
#include "uninstall/Cleanup.h"
#include "uninstall/KnownFolders.h"
#include "uninstall/Removal.h"
#include "win/Folders.h"
#include "win/Registry.h"

namespace {

using uninstall::KnownFolder;
using wintest::EnvironmentVariable;
using wintest::Lower;
using wintest::ScratchFolder;
using wintest::Utf8;

bool IsRealDirectory(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(win::W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class ShellTest : public testing::Test {
protected:
    void SetUp() override { wintest::RequireSealedPrefix(); }

    adapters::Win32System system_;
    adapters::Win32FileSystem& files_ = system_.files;
};

TEST_F(ShellTest, KnownFoldersAreTheUsersOwnInsideThePrefix) {
    const Text profile = EnvironmentVariable(u"USERPROFILE");
    ASSERT_EQ(Lower(profile.substr(0, 9)), u"c:\\users\\");
    const struct {
        KnownFolder folder;
        Text expected;
    } cases[] = {
        {KnownFolder::RoamingAppData, profile + u"\\AppData\\Roaming"},
        {KnownFolder::Desktop, profile + u"\\Desktop"},
        {KnownFolder::Profile, profile},
        {KnownFolder::UserProfiles, profile.substr(0, profile.rfind(u'\\'))},
        {KnownFolder::Windows, EnvironmentVariable(u"SystemRoot")},
        {KnownFolder::ProgramData, EnvironmentVariable(u"ProgramData")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.expected));
        const auto path = system_.folders.Folder(c.folder);
        ASSERT_TRUE(path);
        EXPECT_EQ(Lower(*path), Lower(c.expected));
        EXPECT_NE(path->back(), u'\\');
        EXPECT_TRUE(IsRealDirectory(*path));
    }
}

// Wine sets ProgramW6432 and CommonProgramW6432 for a 32-bit process of a
// 64-bit prefix only: here they tell what the 64-bit folders are.
bool SixtyFourBitWindows() { return !EnvironmentVariable(u"ProgramW6432").empty(); }

TEST_F(ShellTest, ProtectedFoldersHoldTheSystemsAndTheUsersFolders) {
    const auto folders = uninstall::ProtectedFolders(system_.folders);
    std::vector<Text> lowered;
    for (const Text& folder : folders) {
        SCOPED_TRACE(Utf8(folder));
        EXPECT_EQ(testkit::OptionalOf(files_.FullPath(folder)), folder)
            << "not absolute and normalised";
        lowered.push_back(Lower(folder));
    }
    const Text windows = EnvironmentVariable(u"SystemRoot");
    const Text profile = EnvironmentVariable(u"USERPROFILE");
    const Text roaming = EnvironmentVariable(u"APPDATA");
    Text temp = EnvironmentVariable(u"TEMP");
    std::vector<Text> expected = {
        windows,
        windows + u"\\system32",
        windows + u"\\Fonts",
        EnvironmentVariable(u"ProgramFiles"),
        EnvironmentVariable(u"CommonProgramFiles"),
        EnvironmentVariable(u"ProgramData"),
        EnvironmentVariable(u"ProgramData") + u"\\Microsoft\\Windows\\Start Menu\\Programs",
        profile,
        profile.substr(0, profile.rfind(u'\\')),
        profile + u"\\Desktop",
        profile + u"\\Documents",
        profile + u"\\Downloads",
        profile + u"\\Music",
        profile + u"\\Pictures",
        profile + u"\\Videos",
        profile + u"\\Saved Games",
        roaming,
        roaming + u"\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp",
        EnvironmentVariable(u"LOCALAPPDATA"),
        EnvironmentVariable(u"PUBLIC"),
        testkit::OptionalOf(files_.FullPath(temp)).value_or(temp),
    };
    if (SixtyFourBitWindows()) {
        expected.push_back(windows + u"\\syswow64");
        expected.push_back(EnvironmentVariable(u"ProgramW6432"));
        expected.push_back(EnvironmentVariable(u"CommonProgramW6432"));
    }
    for (const Text& folder : expected) {
        ASSERT_FALSE(folder.empty());
        EXPECT_NE(std::find(lowered.begin(), lowered.end(), Lower(folder)), lowered.end())
            << Utf8(folder) << " is not protected";
    }
    EXPECT_EQ(win::RunsUnderWow64(), SixtyFourBitWindows());
    // cmake/wine-run.sh's setting reaches the process: the prefix is what was asked.
    EXPECT_EQ(SixtyFourBitWindows(), EnvironmentVariable(u"TSU_WINEARCH") == u"win64");
}

TEST_F(ShellTest, MachineTextsAreReadThroughTheViewAsked) {
    const Text key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    const auto own = win::ReadMachineText(key, u"ProgramFilesDir", 0);
    const auto wide = win::ReadMachineText(key, u"ProgramFilesDir", KEY_WOW64_64KEY);
    ASSERT_TRUE(own);
    ASSERT_TRUE(wide);
    EXPECT_EQ(Lower(*own), Lower(EnvironmentVariable(u"ProgramFiles")));
    if (SixtyFourBitWindows()) {
        EXPECT_EQ(Lower(*wide), Lower(EnvironmentVariable(u"ProgramW6432")));
    } else {
        EXPECT_EQ(*wide, *own);
    }
    EXPECT_EQ(win::ReadMachineText(key, u"NoSuchValue", KEY_WOW64_64KEY), std::nullopt);
    EXPECT_EQ(win::ReadMachineText(u"SOFTWARE\\NoSuchKey", u"ProgramFilesDir", 0), std::nullopt);
}

// The real folders, with processes and a desktop that record what would be
// started.
class Recording : public uninstall::Processes, public uninstall::DesktopShell {
public:
    void Start(const uninstall::ProcessRequest& request) override { started.push_back(request); }
    bool Elevated() override { return win::TokenElevated(); }
    base::Status OpenOnDesktop(const Text&) override { return base::Error::Silent(); }
    void Execute(const uninstall::ShellRequest&) override { ADD_FAILURE() << "through the shell"; }

    std::vector<uninstall::ProcessRequest> started;
};

TEST_F(ShellTest, TheRealFoldersLetTheLaunchersOwnFoldersThroughAndNothingElse) {
    const Text profile = EnvironmentVariable(u"USERPROFILE");
    const Text users = profile.substr(0, profile.rfind(u'\\'));
    const Text programFiles = EnvironmentVariable(u"ProgramFiles");
    const Text allowed[] = {
        u"C:\\Games\\Tessarine",
        profile + u"\\AppData\\Local\\Programs\\Tessarine",
        EnvironmentVariable(u"APPDATA") + u"\\.minecraft",
        programFiles + u"\\Tessarine",
    };
    const Text refused[] = {
        users,
        profile,
        EnvironmentVariable(u"TEMP"),
        EnvironmentVariable(u"SystemRoot") + u"\\system32",
        EnvironmentVariable(u"SystemRoot") + u"\\system32\\drivers",
        EnvironmentVariable(u"ProgramData") + u"\\Tessarine",
        EnvironmentVariable(u"PUBLIC") + u"\\Tessarine",
        users + u"\\Default\\Tessarine",
        users + u"\\Other",
        u"C:\\Config.Msi\\Tessarine",
        programFiles,
    };
    std::vector<Text> allowedHere(std::begin(allowed), std::end(allowed));
    std::vector<Text> refusedHere(std::begin(refused), std::end(refused));
    if (SixtyFourBitWindows()) {
        allowedHere.push_back(EnvironmentVariable(u"ProgramW6432") + u"\\Tessarine");
        refusedHere.push_back(EnvironmentVariable(u"ProgramW6432"));
        refusedHere.push_back(EnvironmentVariable(u"CommonProgramW6432"));
    }
    for (const Text& folder : allowedHere) wintest::MakeFolders(folder + u"\\sub");
    for (const Text& folder : refusedHere) wintest::MakeFolders(folder + u"\\sub");
    Recording shell;
    uninstall::RemovalActions actions({files_, system_.folders, shell, shell, system_.wine.get()});
    uninstall::Cleanup cleanup(actions, nullptr);
    for (const Text& folder : allowedHere) cleanup.Take(folder);
    for (const Text& folder : refusedHere) cleanup.Take(folder);
    (void)cleanup.Finish();
    EXPECT_TRUE(shell.started.empty()) << "a removal started a process";
    for (const Text& folder : allowedHere) EXPECT_FALSE(wintest::Exists(folder)) << Utf8(folder);
    for (const Text& folder : refusedHere) {
        EXPECT_TRUE(wintest::Exists(folder + u"\\sub")) << Utf8(folder);
    }
    for (const Text& folder :
         {Text(u"C:\\Games"), profile + u"\\AppData\\Local\\Programs",
          programFiles + u"\\Tessarine", users + u"\\Default\\Tessarine", users + u"\\Other",
          Text(u"C:\\Config.Msi"), EnvironmentVariable(u"ProgramData") + u"\\Tessarine",
          EnvironmentVariable(u"PUBLIC") + u"\\Tessarine",
          EnvironmentVariable(u"APPDATA") + u"\\.minecraft"}) {
        wintest::RemoveTree(folder);
    }
    if (SixtyFourBitWindows())
        wintest::RemoveTree(EnvironmentVariable(u"ProgramW6432") + u"\\Tessarine");
}

TEST_F(ShellTest, StartRunsTheCommandProcessorInTheDirectoryAsked) {
    const ScratchFolder scratch(u"shell");
    const Text system = testkit::ValueOf(system_.folders.SystemDirectory());
    ASSERT_EQ(Lower(system), Lower(EnvironmentVariable(u"SystemRoot") + u"\\system32"));
    // ASCII: the command processor writes the directory in the console's code page.
    const Text own = scratch / u"own folder & (1)";
    wintest::MakeFolders(own);
    int n = 0;
    for (const Text& directory : {system, own}) {
        SCOPED_TRACE(Utf8(directory));
        const Text out = scratch / (u"cwd" + Text(1, char16_t(u'0' + n++)) + u".txt");
        const Text done = out + u".done";
        system_.processes.Start({system + u"\\cmd.exe",
                                 u"/d /c cd > \"" + out + u"\" && echo.> \"" + done + u"\"",
                                 directory, uninstall::kShowMinNoActive});
        ASSERT_TRUE(wintest::WaitUntil([&] { return wintest::Exists(done); }))
            << "the command processor did not run";
        std::string cwd = wintest::ReadTextFile(out).value_or("");
        while (!cwd.empty() && (cwd.back() == '\n' || cwd.back() == '\r')) cwd.pop_back();
        EXPECT_EQ(Lower(Text(cwd.begin(), cwd.end())), Lower(directory));
    }
}

// The unelevated way to the page: the shell's ShellExecuteW, looked up in
// shell32 of the system directory, runs what it is given.
TEST_F(ShellTest, ExecuteRunsWhatItIsGivenThroughTheShell) {
    const ScratchFolder scratch(u"execute");
    const Text done = scratch / u"done.txt";
    system_.desktop.Execute(
        {0, u"open", testkit::ValueOf(system_.folders.SystemDirectory()) + u"\\cmd.exe",
         u"/d /c echo.> \"" + done + u"\"", Text(), uninstall::kShowMinNoActive});
    EXPECT_TRUE(wintest::WaitUntil([&] { return wintest::Exists(done); }))
        << "the shell did not run the command processor";
}

// Wine's desktop process (explorer.exe /desktop) serves the list of shell
// windows while it runs, so the desktop shell's ShellExecute is reached there
// too: it runs a command file here, never an address, which would reach the
// machine's own browser.
TEST_F(ShellTest, TheDesktopShellOpensWhatItIsGivenInItsOwnProcess) {
    const ScratchFolder scratch(u"desktop");
    const Text marker = scratch / u"opened.txt";
    const Text script = scratch / u"open me.cmd";
    wintest::WriteTextFile(script, "@echo opened> \"" + Utf8(marker) + "\"\r\n");
    ASSERT_TRUE(system_.desktop.OpenOnDesktop(script));
    EXPECT_TRUE(wintest::WaitUntil([&] { return wintest::Exists(marker); }))
        << "the desktop shell did not open the file";
}

TEST_F(ShellTest, AFolderRemovalRemovesTheFolderWithEverythingInItAndNothingBeside) {
    const ScratchFolder scratch(u"removal");
    uninstall::RemovalActions actions(system_.Get());
    for (const Text& name : {Text(u"Tessarine"), Text(u"Игры Tessarine & co!")}) {
        SCOPED_TRACE(Utf8(name));
        const Text folder = scratch / name;
        wintest::MakeFolders(folder + u"\\bin\\x86");
        wintest::MakeFolders(folder + u"\\assets");
        wintest::WriteTextFile(folder + u"\\bin\\x86\\Tessarine.exe", "MZ");
        wintest::WriteTextFile(folder + u"\\assets\\index.json", "{}");
        const Text beside = folder + u" Backup";
        wintest::MakeFolders(beside);
        wintest::WriteTextFile(beside + u"\\save.dat", "keep");

        uninstall::Cleanup cleanup(actions, nullptr);
        cleanup.Take(folder + u"\\");
        EXPECT_TRUE(wintest::Exists(folder)) << "removed before the window closed";
        (void)cleanup.Finish();

        EXPECT_FALSE(wintest::Exists(folder)) << "the folder is still there";
        EXPECT_EQ(wintest::ReadTextFile(beside + u"\\save.dat"), "keep");
    }
}

}  // namespace
