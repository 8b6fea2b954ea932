// The shell side of the removal actions: known folders, path normalisation,
// the protected folders and processes really started.

#include <gtest/gtest.h>

#include <algorithm>

#include "DangerousLocations.h"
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

// True only for a directory that stands there itself. A junction or directory link carries both
// the directory and the reparse bit and is turned down. INVALID_FILE_ATTRIBUTES has all bits set,
// so it is ruled out before single bits are read.
bool IsRealDirectory(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(win::W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

class ShellTest : public testing::Test {
protected:
    // Runs ahead of each test body, so the prefix is checked before a test creates or removes
    // folders in the user's profile, Program Files or the Windows folder.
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

// The rows of tests/support/dangerous-locations.txt, which the runner copies
// beside the program, on this machine.
testkit::DangerousLocations DangerousLocationsHere(uninstall::FileSystem& files) {
    const Text profile = EnvironmentVariable(u"USERPROFILE");
    const Text windows = EnvironmentVariable(u"SystemRoot");
    const Text temp = EnvironmentVariable(u"TEMP");
    const auto only64 = [](const Text& value) {
        return SixtyFourBitWindows() ? std::optional<Text>(value) : std::nullopt;
    };
    const testkit::Placeholders machine = {
        {"drive", EnvironmentVariable(u"SystemDrive")},
        {"windows", windows},
        {"system", windows + u"\\system32"},
        {"syswow64", only64(windows + u"\\syswow64")},
        {"programfiles", EnvironmentVariable(u"ProgramFiles")},
        {"commonfiles", EnvironmentVariable(u"CommonProgramFiles")},
        {"programfiles64", only64(EnvironmentVariable(u"ProgramW6432"))},
        {"commonfiles64", only64(EnvironmentVariable(u"CommonProgramW6432"))},
        {"programdata", EnvironmentVariable(u"ProgramData")},
        {"users", profile.substr(0, profile.rfind(u'\\'))},
        {"profile", profile},
        {"roaming", EnvironmentVariable(u"APPDATA")},
        {"local", EnvironmentVariable(u"LOCALAPPDATA")},
        {"temp", testkit::OptionalOf(files.FullPath(temp)).value_or(temp)},
        {"public", EnvironmentVariable(u"PUBLIC")},
    };
    for (const auto& [name, value] : machine) {
        if (value && value->empty()) ADD_FAILURE() << "no value for {" << name << "}";
    }
    const Text module = wintest::ModulePath();
    const auto text = wintest::ReadTextFile(module.substr(0, module.rfind(u'\\') + 1) +
                                            testkit::kDangerousLocationsName);
    if (!text) ADD_FAILURE() << "dangerous-locations.txt is not beside the program";
    auto read = testkit::ReadDangerousLocations(text.value_or(""), machine);
    for (const std::string& error : read.errors) ADD_FAILURE() << error;
    if (read.rows.empty()) ADD_FAILURE() << "no rows in dangerous-locations.txt";
    return read;
}

Text Below(const Text& folder, const Text& name) {
    return folder + (folder.ends_with(u'\\') ? u"" : u"\\") + name;
}

TEST_F(ShellTest, ProtectedFoldersHoldTheSystemsAndTheUsersFolders) {
    const auto folders = uninstall::ProtectedFolders(system_.folders);
    std::vector<Text> lowered;
    for (const Text& folder : folders) {
        SCOPED_TRACE(Utf8(folder));
        EXPECT_EQ(testkit::OptionalOf(files_.FullPath(folder)), folder)
            << "not absolute and normalised";
        lowered.push_back(Lower(folder));
    }
    // The rows the file marks protected: the system's and the user's own folders.
    for (const auto& row : DangerousLocationsHere(files_).rows) {
        if (row.outcome != testkit::Outcome::Protected) continue;
        EXPECT_NE(std::find(lowered.begin(), lowered.end(), Lower(row.path)), lowered.end())
            << row.written << " as " << Utf8(row.path) << " is not protected";
    }
    EXPECT_EQ(win::RunsUnderWow64(), SixtyFourBitWindows());
    // cmake/wine-run.sh's setting reaches the process: the prefix is what was asked.
    EXPECT_EQ(SixtyFourBitWindows(), EnvironmentVariable(u"TSU_WINEARCH") == u"win64");
}

TEST_F(ShellTest, MachineTextsAreReadThroughTheViewAsked) {
    const Text key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
    // With no flag a 32-bit process on 64-bit Windows is given the 32-bit view of SOFTWARE.
    // KEY_WOW64_64KEY asks for the 64-bit one, where the same value name holds the other Program
    // Files.
    const auto own = win::ReadMachineText(key, u"ProgramFilesDir", 0);
    const auto wide = win::ReadMachineText(key, u"ProgramFilesDir", KEY_WOW64_64KEY);
    ASSERT_TRUE(own);
    ASSERT_TRUE(wide);
    EXPECT_EQ(Lower(*own), Lower(EnvironmentVariable(u"ProgramFiles")));
    if (SixtyFourBitWindows()) {
        EXPECT_EQ(Lower(*wide), Lower(EnvironmentVariable(u"ProgramW6432")));
    } else {
        // There is only one view in a 32-bit prefix, so both reads meet the same value and the
        // texts match to the letter.
        EXPECT_EQ(*wide, *own);
    }
    // A missing value and a missing key give the same answer, no text, rather than an empty one.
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

// Every row of tests/support/dangerous-locations.txt as the install folder,
// each with a folder of its own made inside it: the protected and the kept
// ones stay with it, the others go.
TEST_F(ShellTest, TheRealFoldersLetTheLaunchersOwnFoldersThroughAndNothingElse) {
    const auto rows = DangerousLocationsHere(files_).rows;
    std::vector<Text> made;  // the topmost folder this test made for each row
    for (const auto& row : rows) {
        Text top = Below(row.path, u"sub");
        for (Text above = top.substr(0, top.rfind(u'\\'));
             above.size() > 3 && !wintest::Exists(above);
             above = above.substr(0, above.rfind(u'\\'))) {
            top = above;
        }
        if (!wintest::Exists(top)) made.push_back(top);
        wintest::MakeFolders(Below(row.path, u"sub"));
    }
    Recording shell;
    uninstall::RemovalActions actions({files_, system_.folders, shell, shell, system_.wine.get()});
    uninstall::Cleanup cleanup(actions, nullptr);
    for (const auto& row : rows) cleanup.Take(row.path);
    (void)cleanup.Finish();
    EXPECT_TRUE(shell.started.empty()) << "a removal started a process";
    for (const auto& row : rows) {
        if (row.outcome == testkit::Outcome::Removed) {
            EXPECT_FALSE(wintest::Exists(row.path)) << row.written << " as " << Utf8(row.path);
        } else {
            EXPECT_TRUE(wintest::Exists(Below(row.path, u"sub")))
                << row.written << " as " << Utf8(row.path);
        }
    }
    for (auto folder = made.rbegin(); folder != made.rend(); ++folder) wintest::RemoveTree(*folder);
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
    // A prefix of its own starts its desktop with the test: its shell object
    // may come a moment later.
    ASSERT_TRUE(wintest::WaitUntil([&] { return bool(system_.desktop.OpenOnDesktop(script)); }))
        << "no desktop shell to open it";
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
