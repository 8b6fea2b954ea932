// The whole uninstall without a window: a staged launcher installation in a
// sealed prefix, the flow driven by a scripted window over the real registry,
// files and shell, then the prefix checked for what is gone and what stayed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "Support.h"
#include "adapters/RegistryEntry.h"
#include "adapters/Win32FileSystem.h"
#include "adapters/Win32System.h"
#include "base/Error.h"
#include "uninstall/Flow.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"

namespace {

using wintest::EnvironmentVariable;
using wintest::Exists;
using wintest::Utf8;

using win::UniqueWindow;

// Records what the flow asks of the window; owns a message-only window whose
// handle stands for the main window's. A message would be asked for again
// after every dismissal: it is recorded, and the registration goes, so that
// the next attempt finds none and ends.
class ScriptedWindow : public uninstall::WindowOps {
public:
    ScriptedWindow()
        : window_(::CreateWindowExW(0, L"STATIC", L"Tessarine", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, nullptr, nullptr)) {}

    void ShowScreen(uninstall::Screen screen) override {
        log.push_back("screen " + std::to_string(static_cast<int>(screen)));
    }
    base::Status EnableTimer() override {
        log.push_back("timer on");
        return {};
    }
    void ShowMessage(const Text& message) override {
        log.push_back("message " + Utf8(message));
        wintest::DeleteTree(HKEY_CURRENT_USER, uninstall::kEntryKey);
    }
    // The script expects no error either: it is recorded, and the flow goes
    // on to the welcome screen.
    void ShowError(const base::Error&) override { log.push_back("error display"); }
    void Close() override { log.push_back("close"); }
    uninstall::WindowHandle Handle() override {
        return reinterpret_cast<uninstall::WindowHandle>(window_.get());
    }

    bool HasWindow() const { return static_cast<bool>(window_); }
    bool Logged(const std::string& entry) const {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    std::vector<std::string> log;

private:
    UniqueWindow window_;
};

const Text kUninstallKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Paths of the staged installation and of everything that must survive it.
struct Stage {
    Text installFolder = u"C:\\Games\\Tessarine";
    Text launcher = installFolder + u"\\Tessarine.exe";
    Text gameData;
    Text shortcut;
    std::map<Text, std::string> sentinels;  // file -> content
};

void SetText(HKEY key, const Text& name, const Text& value) {
    ::RegSetValueExW(key, win::W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
}

class ProcedureTest : public testing::Test {
protected:
    void SetUp() override {
        // Folders are about to be handed to a recursive delete.
        wintest::RequireSealedPrefix();
        ASSERT_TRUE(window_.HasWindow());
        ASSERT_EQ(wintest::CountProcesses(u"cmd.exe"), 0) << "a command processor still runs";
    }

    void TearDown() override {
        wintest::WaitUntil([] { return wintest::CountProcesses(u"cmd.exe") == 0; });
        for (const auto& [file, content] : stage_.sentinels) wintest::RemoveTree(file);
        wintest::RemoveTree(u"C:\\Games");
        wintest::RemoveTree(stage_.gameData);
        wintest::DeleteTree(HKEY_CURRENT_USER, kUninstallKey + u"\\Other");
    }

    void StageInstallation(const Text& installLocation) {
        const auto roaming = system_.folders.Folder(uninstall::KnownFolder::RoamingAppData);
        const auto desktop = system_.folders.Folder(uninstall::KnownFolder::Desktop);
        ASSERT_TRUE(roaming && desktop);
        stage_.gameData = *roaming + uninstall::kGameDataFolder;
        stage_.shortcut = *desktop + uninstall::kDesktopShortcut;

        for (const Text& folder :
             {stage_.installFolder + u"\\bin", stage_.installFolder + u"\\jre\\lib",
              stage_.gameData + u"\\versions\\1.20", stage_.gameData + u"\\saves\\World"}) {
            wintest::MakeFolders(folder);
        }
        ASSERT_TRUE(::CopyFileW(win::W(wintest::ModulePath()), win::W(stage_.launcher), FALSE));
        for (const Text& file :
             {stage_.installFolder + u"\\bin\\launcher.dll",
              stage_.installFolder + u"\\jre\\lib\\rt.jar", stage_.gameData + u"\\options.txt",
              stage_.gameData + u"\\saves\\World\\level.dat", stage_.shortcut}) {
            wintest::WriteTextFile(file, "launcher's own");
        }

        const Text profile = EnvironmentVariable(u"USERPROFILE");
        const Text sentinels[] = {
            u"C:\\Games\\Tessarine Backup\\save.dat",  // beside, sharing the name's start
            u"C:\\Games\\Other Game\\game.exe",        // beside
            u"C:\\Games\\readme.txt",                  // in the parent
            *desktop + u"\\Other.lnk",                 // on the desktop
            *desktop + u"\\Tessarine.lnk.bak",
            *roaming + u"\\.minecraft-old\\options.txt",  // elsewhere in roaming AppData
            *roaming + u"\\OtherApp\\settings.ini",
            profile + u"\\AppData\\Local\\Programs\\keep.txt",
            profile + u"\\Documents\\keep.txt",
            profile + u"\\keep.txt",
            EnvironmentVariable(u"TEMP") + u"\\keep.txt",
            EnvironmentVariable(u"ProgramFiles") + u"\\Other\\keep.txt",
            EnvironmentVariable(u"SystemRoot") + u"\\tsu-keep.txt",
            u"C:\\keep.txt",
            wintest::CurrentDirectory() + u"\\keep.txt",
        };
        for (const Text& file : sentinels) {
            wintest::MakeFolders(file.substr(0, file.rfind(u'\\')));
            const std::string content = "sentinel " + Utf8(file);
            wintest::WriteTextFile(file, content);
            stage_.sentinels[file] = content;
        }

        HKEY entry = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(uninstall::kEntryKey), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &entry, nullptr),
                  ERROR_SUCCESS);
        {
            const win::UniqueKey owned(entry);
            SetText(entry, uninstall::kDisplayIcon, stage_.launcher);
            SetText(entry, uninstall::kInstallLocation, installLocation);
            SetText(entry, u"DisplayName", u"Tessarine");
        }
        HKEY other = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, win::W(kUninstallKey + u"\\Other"), 0,
                                    nullptr, 0, KEY_ALL_ACCESS, nullptr, &other, nullptr),
                  ERROR_SUCCESS);
        const win::UniqueKey owned(other);
        SetText(other, u"DisplayName", u"Other");
    }

    // First press, tick, second press; then the removals once the window is gone.
    void RunUninstall() {
        uninstall::UninstallFlow flow(window_, adapters::MakeRegistryFactory(), actions_);
        flow.Panel1Click();
        ASSERT_TRUE(window_.Logged("timer on")) << "the removal attempt did not succeed";
        ASSERT_FALSE(Exists(stage_.launcher));
        ASSERT_FALSE(wintest::KeyExists(HKEY_CURRENT_USER, uninstall::kEntryKey));
        flow.Timer1Timer();
        ASSERT_TRUE(flow.CompletionShown());
        flow.Panel1Click();
        ASSERT_EQ(window_.log.back(), "close");
        flow.Finish();
    }

    void ExpectSentinelsUntouched() {
        for (const auto& [file, content] : stage_.sentinels) {
            EXPECT_EQ(wintest::ReadTextFile(file), content) << Utf8(file);
        }
        EXPECT_TRUE(wintest::KeyExists(HKEY_CURRENT_USER, kUninstallKey + u"\\Other"));
    }

    void RunWithDangerousLocation(const Text& location) {
        SCOPED_TRACE("InstallLocation " + Utf8(location));
        StageInstallation(location);
        window_.log.clear();
        RunUninstall();
        if (HasFatalFailure()) return;
        EXPECT_FALSE(Exists(stage_.gameData));
        EXPECT_FALSE(Exists(stage_.shortcut));
        EXPECT_TRUE(Exists(stage_.installFolder + u"\\bin\\launcher.dll"));
        ExpectSentinelsUntouched();
    }

    ScriptedWindow window_;
    adapters::Win32System system_;
    adapters::Win32FileSystem& files_ = system_.files;
    uninstall::RemovalActions actions_{system_.Get()};
    Stage stage_;
};

TEST_F(ProcedureTest, RemovesTheLauncherItsEntryItsFoldersAndTheShortcutAndNothingElse) {
    StageInstallation(stage_.installFolder);
    RunUninstall();
    EXPECT_FALSE(Exists(stage_.installFolder));
    EXPECT_FALSE(Exists(stage_.gameData));
    EXPECT_FALSE(Exists(stage_.shortcut));
    EXPECT_TRUE(wintest::KeyExists(HKEY_CURRENT_USER, kUninstallKey));
    ExpectSentinelsUntouched();
}

// An install location that reaches beyond the launcher's own folder is never
// handed over: only the launcher, its entry, the game data and the shortcut go.
TEST_F(ProcedureTest, ADangerousInstallLocationRemovesNothingButTheLaunchersOwn) {
    const Text profile = EnvironmentVariable(u"USERPROFILE");
    const Text user = profile.substr(profile.rfind(u'\\') + 1);
    const Text cases[] = {
        u"C:\\",
        u"C:/",
        u"\\",
        profile,
        profile + u"\\",
        u"C:\\users",
        EnvironmentVariable(u"SystemRoot"),
        u"C:\\windows.",
        u"C:\\windows\\system32\\..",
        u"C:\\Games\\Tessarine\\..\\..",
        u"C:\\Games\\..\\users\\" + user + u"\\.",
        u"C:\\Games\\Tessarine\\..\\..\\users\\" + user + u"\\Desktop\\..",
        profile + u"\\AppData\\Roaming",
        profile + u"\\AppData\\Roaming\\.minecraft\\..",
        profile + u"\\AppData\\Local",
        EnvironmentVariable(u"TEMP"),
        EnvironmentVariable(u"ProgramFiles"),
        u"\\\\?\\C:\\",
        u"\\\\?\\C:\\Games",
        u"\\\\.\\C:\\",
        u"C:\\Games\\Tessarine\" & rd /s /q \"C:\\",
        u"%SystemDrive%\\",
    };
    for (const Text& location : cases) RunWithDangerousLocation(location);
}

// Relative paths would resolve against the current directory (here the test
// program's own folder, which holds a sentinel), or against the current
// drive's root: they are refused before they are normalised.
TEST_F(ProcedureTest, ARelativeInstallLocationIsNeverResolvedAndHandedOver) {
    for (const char16_t* location : {u"C:", u".", u"Tessarine\\..", u"\\Games", u"C:..\\Games"}) {
        RunWithDangerousLocation(location);
    }
}

}  // namespace
