#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Flow.h"

namespace {

using fakes::Log;
using testing::ElementsAreArray;
using uninstall::kEntryKey;

const Text kExe = u"C:\\Games\\Tessarine\\Tessarine.exe";
const Text kInstall = u"C:\\Games\\Tessarine";
const std::string kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessarine";
const std::string kMessage = "message У вас запущен лаунчер! Закройте приложение для его удаления";

const Log kWorkingScreen = {"hide Panel1",       "hide Label1", "hide Image1",
                            "show ProgressBar1", "hide Label3", "hide Label4"};
const Log kReadEntry = {"registry created", "open " + kKey, "read DisplayIcon",
                        "read InstallLocation", "close key"};
const Log kWelcomeScreen = {"show Panel1",       "show Label1", "show Image1", "show Label2",
                            "hide ProgressBar1", "progress 0",  "show Label3", "show Label4"};
const Log kCompletionScreen = {
    "show Label3",
    "show Label4",
    "caption Label3 = Удаление Tessarine завершено",
    "caption Label4 = Спасибо за использование нашей программы!\n"
    "По любым вопросам вы всегда можете обратится в нашу группу ВКонтакте -",
    "show tsLink",
    "hide ProgressBar1",
    "show Panel1",
    "caption Panel1 = Закрыть",
};

Log Join(std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

class FlowTest : public testing::Test {
protected:
    void SetUp() override {
        fakes::AddMachine(files);
        Stage(kExe, kInstall);
    }

    void Stage(const Text& displayIcon, const Text& location) {
        hive.keys[kEntryKey] = {{u"DisplayIcon", {displayIcon}}, {u"InstallLocation", {location}}};
        files.Add(displayIcon);
    }

    Log Take() {
        Log taken;
        taken.swap(log);
        return taken;
    }

    Log log;
    fakes::Hive hive;
    fakes::FakeWindow window{log};
    fakes::FakeFileSystem files{log};
    fakes::FakeShell shell{log};
    fakes::FakeAfterExit afterExit{log};
    uninstall::RemovalActions actions{files, shell, &afterExit};
    uninstall::UninstallFlow flow{window,
                                  [this] {
                                      log.push_back("registry created");
                                      return std::make_unique<fakes::FakeRegistry>(hive, log);
                                  },
                                  actions};
};

TEST_F(FlowTest, LauncherNotRunningRemovesAtOnceAndArmsTheTimer) {
    flow.Panel1Click();
    EXPECT_THAT(Take(), ElementsAreArray(Join({kWorkingScreen,
                                               kReadEntry,
                                               {"delete file C:\\Games\\Tessarine\\Tessarine.exe",
                                                "delete key " + kKey, "registry released",
                                                "progress 100", "hide Label2", "enable Timer1"}})));
    EXPECT_FALSE(hive.Has(kEntryKey));
    EXPECT_FALSE(files.Has(kExe));
    EXPECT_FALSE(flow.completionShown);
    EXPECT_EQ(flow.installLocation, kInstall);

    flow.Timer1Timer();
    EXPECT_THAT(Take(), ElementsAreArray(kCompletionScreen));
    EXPECT_TRUE(flow.completionShown);
}

// In use: a running image, or a file that the launcher holds open without
// delete sharing. Either may pass once the launcher ends.
TEST_F(FlowTest, RunningLauncherIsAskedToCloseThenRemovedOnTheNextAttempt) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "a running image" : "held open without delete sharing");
        Stage(kExe, kInstall);
        Take();
        const auto hold = [&](bool on) {
            if (running) {
                files.nodes[kExe].held = on;
            } else {
                files.nodes[kExe].deletionError = on ? uninstall::kErrorSharingViolation : 0;
            }
        };
        hold(true);
        int messages = 0;
        window.onMessage = [&] {
            // The user closes the launcher only after the second message.
            if (++messages == 2) hold(false);
        };
        flow.Panel1Click();

        // A file held open is refused at the open, before any deletion.
        const Log deletion =
            running ? Log{"delete file C:\\Games\\Tessarine\\Tessarine.exe"} : Log{};
        const Log failedAttempt =
            Join({kWorkingScreen, kReadEntry, deletion, {"registry released", kMessage}});
        EXPECT_THAT(Take(),
                    ElementsAreArray(Join(
                        {failedAttempt,
                         failedAttempt,
                         kWorkingScreen,
                         kReadEntry,
                         {"delete file C:\\Games\\Tessarine\\Tessarine.exe", "delete key " + kKey,
                          "registry released", "progress 100", "hide Label2", "enable Timer1"}})));
        EXPECT_EQ(messages, 2);
        EXPECT_FALSE(hive.Has(kEntryKey));
    }
}

TEST_F(FlowTest, WhatWaitingCannotChangeAsksOnceThenOffersTheWelcomeScreen) {
    struct Case {
        const char* name;
        Text displayIcon;
    };
    const Case cases[] = {
        {"missing file", u"C:\\Games\\Tessarine\\Gone.exe"},
        {"icon index after the path", kExe + u",0"},
        {"environment variable kept literally", u"%LOCALAPPDATA%\\Tessarine.exe"},
        {"empty", u""},
        // Refused paths are taken as naming no file.
        {"a system file", u"C:\\windows\\system32\\kernel32.dll"},
        {"another user's file", u"C:\\users\\Other\\Desktop\\tool.exe"},
        {"a directory", kInstall},
        {"a directory link", u"C:\\Games\\Link"},
        {"a loopback share", u"\\\\localhost\\C$\\Games\\Tessarine\\Tessarine.exe"},
        // Waiting changes none of these either.
        {"no right to delete it", u"C:\\Games\\Locked\\Tessarine.exe"},
        {"this program's own image", u"C:\\Games\\Tessarine\\TSUninstaller.exe"},
        {"a device that is not ready", u"E:\\Tessarine\\Tessarine.exe"},
    };
    fakes::Node locked;
    locked.deletionError = uninstall::kErrorAccessDenied;
    files.Add(u"C:\\Games\\Locked\\Tessarine.exe", locked);
    files.Add(u"C:\\Games\\Tessarine\\TSUninstaller.exe");
    afterExit.image = u"C:\\Games\\Tessarine\\TSUninstaller.exe";
    files.notReady.insert(u'E');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hive.keys.clear();
        files.nodes.erase(kExe);
        files.AddLink(u"C:\\Games\\Link", u"C:\\windows\\system32");
        const auto before = files.nodes;
        hive.keys[kEntryKey] = {{u"DisplayIcon", {c.displayIcon}},
                                {u"InstallLocation", {kInstall}}};
        Take();
        flow.Panel1Click();
        EXPECT_THAT(
            Take(),
            ElementsAreArray(Join(
                {kWorkingScreen, kReadEntry, {"registry released", kMessage}, kWelcomeScreen})));
        EXPECT_EQ(files.nodes.size(), before.size());
        EXPECT_TRUE(hive.Has(kEntryKey));
        EXPECT_FALSE(flow.completionShown);
    }
}

TEST_F(FlowTest, NoEntryCreatesNoKeyAndGivesUpAfterOneMessage) {
    hive.keys.clear();
    flow.Panel1Click();
    EXPECT_THAT(
        Take(),
        ElementsAreArray(
            Join({kWorkingScreen, kReadEntry, {"registry released", kMessage}, kWelcomeScreen})));
    EXPECT_TRUE(hive.keys.empty());
    EXPECT_EQ(flow.installLocation, u"");

    // The welcome screen works again: a second press tries afresh.
    Stage(kExe, kInstall);
    flow.Panel1Click();
    EXPECT_FALSE(hive.Has(kEntryKey));
}

TEST_F(FlowTest, LaterTicksRepeatTheCompletionScreenAndKeepTheFlag) {
    flow.Panel1Click();
    Take();
    for (int tick = 0; tick < 3; ++tick) {
        flow.Timer1Timer();
        EXPECT_THAT(Take(), ElementsAreArray(kCompletionScreen));
        EXPECT_TRUE(flow.completionShown);
    }
}

// A report of the registry or of the timer: the accessor is released, the
// error display shows the report, and the welcome screen follows, whose bar
// tries afresh. Nothing else is retried; the flag stays false.
TEST_F(FlowTest, EachErrorDisplayIsFollowedByTheWelcomeScreen) {
    const Log kRemoved = {"delete file C:\\Games\\Tessarine\\Tessarine.exe",
                          "delete key " + kKey,
                          "registry released",
                          "progress 100",
                          "hide Label2",
                          "enable Timer1"};
    struct Case {
        const char* name;
        Text failing;  // the value that fails to read, or none: the timer fails
        Text message;
        Log reached;  // what the attempt did after the working screen
        Text locationAfter;
    };
    const Case cases[] = {
        {"DisplayIcon of the wrong type",
         u"DisplayIcon",
         u"Invalid data type for 'DisplayIcon'",
         {"registry created", "open " + kKey, "read DisplayIcon", "registry released"},
         u"C:\\Earlier"},
        {"InstallLocation of the wrong type",
         u"InstallLocation",
         u"Invalid data type for 'InstallLocation'",
         {"registry created", "open " + kKey, "read DisplayIcon", "read InstallLocation",
          "registry released"},
         u"C:\\Earlier"},
        {"DisplayIcon that cannot be read",
         u"DisplayIcon",
         u"Failed to get data for 'DisplayIcon'",
         {"registry created", "open " + kKey, "read DisplayIcon", "registry released"},
         u"C:\\Earlier"},
        {"a timer that cannot be armed", u"", u"Not enough timers available",
         Join({kReadEntry, kRemoved}), kInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage(kExe, kInstall);
        flow.installLocation = u"C:\\Earlier";
        window.timerFails = c.failing.empty();
        if (!c.failing.empty()) hive.keys[kEntryKey][c.failing].failure = c.message;
        Take();
        EXPECT_NO_THROW(flow.Panel1Click());
        EXPECT_THAT(Take(), ElementsAreArray(Join({kWorkingScreen,
                                                   c.reached,
                                                   {"error display " + fakes::Utf8(c.message)},
                                                   kWelcomeScreen})));
        EXPECT_EQ(flow.installLocation, c.locationAfter);
        EXPECT_EQ(files.Has(kExe), !c.failing.empty());
        EXPECT_EQ(hive.Has(kEntryKey), !c.failing.empty());
        EXPECT_FALSE(flow.completionShown);

        // The bar works again: with the registration mended, the next press removes.
        window.timerFails = false;
        Stage(kExe, kInstall);
        flow.Panel1Click();
        EXPECT_FALSE(hive.Has(kEntryKey));
        EXPECT_EQ(Take().back(), "enable Timer1");
        flow.Timer1Timer();
        EXPECT_TRUE(flow.completionShown);
        flow.completionShown = false;
    }
}

TEST_F(FlowTest, FinalCleanupUsesTheLocationOfTheSuccessfulAttempt) {
    flow.Panel1Click();
    flow.Timer1Timer();
    ASSERT_FALSE(hive.Has(kEntryKey));
    Take();

    flow.Panel1Click();
    // The window closes before any folder goes: a large tree never holds it open.
    EXPECT_THAT(Take(), ElementsAreArray(Log{
                            "delete file C:\\users\\root\\Desktop\\Tessarine.lnk",
                            "close",
                        }));
    EXPECT_FALSE(files.Has(u"C:\\users\\root\\Desktop\\Tessarine.lnk"));
    const Text gameData = u"C:\\users\\root\\AppData\\Roaming\\.minecraft";
    EXPECT_TRUE(files.Has(kInstall) && files.Has(gameData));

    actions.RemoveHeldFolders();
    EXPECT_FALSE(files.Has(kInstall));
    EXPECT_FALSE(files.Has(gameData));
    EXPECT_TRUE(files.Has(u"C:\\users\\root\\AppData\\Roaming"));
    EXPECT_TRUE(shell.requests.empty()) << "a folder removal went through the shell";
    EXPECT_TRUE(shell.started.empty()) << "a folder removal started a process";
}

TEST_F(FlowTest, FinalCleanupAlwaysClosesTheWindow) {
    flow.completionShown = true;
    flow.installLocation = u"";
    shell.folders.clear();
    flow.Panel1Click();
    EXPECT_THAT(Take(), ElementsAreArray(Log{"close"}));
}

}  // namespace
