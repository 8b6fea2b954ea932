#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "Fakes.h"
#include "uninstall/Flow.h"
#include "uninstall/Texts.h"

namespace {

using fakes::Log;
using testing::ElementsAre;
using testing::IsEmpty;
using uninstall::kEntryKey;
using uninstall::kLauncherRunningMessage;
using uninstall::Screen;

const Text kExe = u"C:\\Games\\Tessarine\\Tessarine.exe";
const Text kInstall = u"C:\\Games\\Tessarine";
const Text kGameData = u"C:\\users\\root\\AppData\\Roaming\\.minecraft";
const Text kShortcut = u"C:\\users\\root\\Desktop\\Tessarine.lnk";

// Whether the entries of expected occur in log in that order, others between.
testing::AssertionResult InOrder(const Log& log, const Log& expected) {
    auto at = log.begin();
    for (const std::string& entry : expected) {
        at = std::find(at, log.end(), entry);
        if (at == log.end()) return testing::AssertionFailure() << "no \"" << entry << "\" after";
        ++at;
    }
    return testing::AssertionSuccess();
}

// Whether every message and every error display came with no registry
// accessor alive: the registration is not held while the user reads.
testing::AssertionResult NoAccessorWhileShowing(const Log& log) {
    int alive = 0;
    for (const std::string& entry : log) {
        if (entry == "registry created") ++alive;
        if (entry == "registry released") --alive;
        const bool shows = entry.rfind("message ", 0) == 0 || entry.rfind("error display", 0) == 0;
        if (shows && alive != 0) {
            return testing::AssertionFailure()
                   << alive << " accessor(s) alive at \"" << entry << "\"";
        }
    }
    if (alive != 0) return testing::AssertionFailure() << alive << " accessor(s) never released";
    return testing::AssertionSuccess();
}

// A test's name from a case's description.
std::string CaseName(const char* description) {
    std::string name(description);
    std::replace_if(
        name.begin(), name.end(), [](unsigned char c) { return !std::isalnum(c); }, '_');
    return name;
}

class FlowTest : public testing::Test {
protected:
    void SetUp() override {
        fakes::AddMachine(files);
        Stage(kExe, kInstall);
    }

    // The registration alone, naming what it names.
    void Register(const Text& displayIcon, const Text& location) {
        hive.keys[kEntryKey] = {{u"DisplayIcon", {displayIcon}}, {u"InstallLocation", {location}}};
    }

    // The registration and the launcher it names.
    void Stage(const Text& displayIcon, const Text& location) {
        Register(displayIcon, location);
        files.Add(displayIcon);
    }

    std::set<Text> Paths() const {
        std::set<Text> paths;
        for (const auto& [path, node] : files.nodes) paths.insert(path);
        return paths;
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

TEST_F(FlowTest, LauncherNotRunningIsRemovedAtOnceAndTheTickShowsTheCompletion) {
    flow.Panel1Click();
    EXPECT_EQ(window.screen, Screen::Removed);
    EXPECT_TRUE(window.timerEnabled);
    EXPECT_THAT(window.messages, IsEmpty());
    EXPECT_FALSE(files.Has(kExe));
    EXPECT_FALSE(hive.Has(kEntryKey));
    // The registration goes only once the launcher has.
    EXPECT_TRUE(
        InOrder(log, {"delete file " + fakes::Utf8(kExe), "delete key " + fakes::Utf8(kEntryKey)}));
    EXPECT_TRUE(NoAccessorWhileShowing(log));
    EXPECT_FALSE(flow.CompletionShown());
    EXPECT_EQ(flow.InstallLocation(), kInstall);

    flow.Timer1Timer();
    EXPECT_EQ(window.screen, Screen::Completion);
    EXPECT_TRUE(flow.CompletionShown());
}

// What the deletion of the registration leaves does not matter to the user:
// the launcher is gone, so the removal goes on to the completion and the
// clean-up as always, and nothing is reported.
struct KeyCase {
    const char* name;
    // Keys by their path below the entry's, "" for the entry itself.
    std::vector<Text> subKeys;
    std::vector<Text> undeletable;
    std::vector<Text> left;  // what stays, in order
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

Text EntryKey(const Text& below) { return below.empty() ? kEntryKey : kEntryKey + u"\\" + below; }

class RegistrationDeletion : public FlowTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(RegistrationDeletion, TheRemovalGoesOnWhateverTheKeyLeaves) {
    const KeyCase& c = GetParam();
    for (const Text& sub : c.subKeys) hive.keys[EntryKey(sub)][u"Value"] = {u"x"};
    for (const Text& refused : c.undeletable) hive.undeletable.insert(EntryKey(refused));
    hive.keys[u"Software\\Other"];

    flow.Panel1Click();
    EXPECT_EQ(window.screen, Screen::Removed);
    EXPECT_TRUE(window.timerEnabled);
    EXPECT_THAT(window.messages, IsEmpty());
    EXPECT_THAT(window.errors, IsEmpty());
    EXPECT_FALSE(files.Has(kExe));
    std::vector<Text> left;
    for (const auto& [key, values] : hive.keys) {
        if (key == kEntryKey) left.push_back(u"");
        if (key.rfind(kEntryKey + u"\\", 0) == 0) left.push_back(key.substr(kEntryKey.size() + 1));
    }
    EXPECT_EQ(left, c.left);
    EXPECT_TRUE(hive.Has(u"Software\\Other"));

    flow.Timer1Timer();
    EXPECT_EQ(window.screen, Screen::Completion);
    flow.Panel1Click();
    EXPECT_TRUE(window.closed);
    actions.RemoveHeldFolders();
    EXPECT_FALSE(files.Has(kInstall));
    EXPECT_FALSE(files.Has(kGameData));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RegistrationDeletion,
    testing::Values(KeyCase{"no sub-keys", {}, {}, {}},
                    KeyCase{"sub-keys two deep", {u"A", u"A\\B", u"C"}, {}, {}},
                    // The Part's rule holds: the failure goes unnoticed.
                    KeyCase{"the key cannot be deleted", {}, {u""}, {u""}},
                    KeyCase{"a sub-key cannot be deleted",
                            {u"A", u"A\\B", u"C"},
                            {u"A\\B"},
                            {u"", u"A", u"A\\B"}}),
    [](const testing::TestParamInfo<KeyCase>& test) { return CaseName(test.param.name); });

// In use: a running image, or a file that the launcher holds open without
// delete sharing. Either may pass once the launcher ends.
TEST_F(FlowTest, RunningLauncherIsAskedToCloseThenRemovedOnTheNextAttempt) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running ? "a running image" : "held open without delete sharing");
        Stage(kExe, kInstall);
        log.clear();
        window.messages.clear();
        window.timerEnabled = false;
        const auto hold = [&](bool on) {
            if (running) {
                files.nodes[kExe].held = on;
            } else {
                files.nodes[kExe].deletionError = on ? uninstall::kErrorSharingViolation : 0;
            }
        };
        hold(true);
        window.onMessage = [&] {
            // The message stands over the working screen, nothing removed yet.
            EXPECT_EQ(window.screen, Screen::Working);
            EXPECT_TRUE(files.Has(kExe));
            EXPECT_TRUE(hive.Has(kEntryKey));
            EXPECT_FALSE(window.timerEnabled);
            // The user closes the launcher only after the second message.
            if (window.messages.size() == 2) hold(false);
        };
        flow.Panel1Click();

        EXPECT_THAT(window.messages, ElementsAre(kLauncherRunningMessage, kLauncherRunningMessage));
        EXPECT_EQ(window.screen, Screen::Removed);
        EXPECT_TRUE(window.timerEnabled);
        EXPECT_FALSE(files.Has(kExe));
        EXPECT_FALSE(hive.Has(kEntryKey));
        EXPECT_TRUE(NoAccessorWhileShowing(log));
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
    files.nodes.erase(kExe);
    files.AddLink(u"C:\\Games\\Link", u"C:\\windows\\system32");
    const auto before = Paths();
    window.onMessage = [&] { EXPECT_EQ(window.screen, Screen::Working); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Register(c.displayIcon, kInstall);
        log.clear();
        window.messages.clear();
        flow.Panel1Click();
        EXPECT_THAT(window.messages, ElementsAre(kLauncherRunningMessage));
        EXPECT_EQ(window.screen, Screen::Welcome);
        EXPECT_FALSE(window.timerEnabled);
        EXPECT_EQ(Paths(), before);
        EXPECT_TRUE(hive.Has(kEntryKey));
        EXPECT_TRUE(NoAccessorWhileShowing(log));
        EXPECT_FALSE(flow.CompletionShown());
    }
}

TEST_F(FlowTest, NoEntryCreatesNoKeyAndGivesUpAfterOneMessage) {
    hive.keys.clear();
    flow.Panel1Click();
    EXPECT_THAT(window.messages, ElementsAre(kLauncherRunningMessage));
    EXPECT_EQ(window.screen, Screen::Welcome);
    EXPECT_TRUE(hive.keys.empty());
    EXPECT_EQ(flow.InstallLocation(), u"");
    EXPECT_TRUE(files.Has(kExe));

    // The welcome screen works again: a second press reads the entry afresh.
    Register(kExe, kInstall);
    flow.Panel1Click();
    EXPECT_EQ(window.screen, Screen::Removed);
    EXPECT_FALSE(hive.Has(kEntryKey));
    EXPECT_FALSE(files.Has(kExe));
    EXPECT_EQ(flow.InstallLocation(), kInstall);
}

TEST_F(FlowTest, LaterTicksShowTheCompletionAgainAndTouchNothingElse) {
    flow.Panel1Click();
    for (int tick = 0; tick < 3; ++tick) {
        log.clear();
        flow.Timer1Timer();
        EXPECT_THAT(log, ElementsAre("screen Completion"));
        EXPECT_TRUE(flow.CompletionShown());
    }
}

// A report of the registry or of the timer: the accessor is released, the
// error display shows the report, and the welcome screen follows, whose bar
// tries afresh. Nothing else is retried.
struct ErrorCase {
    const char* name;
    Text failing;  // the value that fails to read, or none: the timer fails
    Text message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

class ErrorDisplay : public FlowTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorDisplay, IsFollowedByTheWelcomeScreenWhoseBarWorksAgain) {
    const ErrorCase& c = GetParam();
    const bool registry = !c.failing.empty();
    // An earlier attempt read another location, and gave up.
    Register(u"C:\\Games\\Tessarine\\Gone.exe", u"C:\\Earlier");
    flow.Panel1Click();
    ASSERT_EQ(window.screen, Screen::Welcome);

    Register(kExe, kInstall);
    if (registry) hive.keys[kEntryKey][c.failing].failure = c.message;
    window.timerFails = !registry;
    EXPECT_NO_THROW(flow.Panel1Click());
    EXPECT_THAT(window.errors, ElementsAre(c.message));
    EXPECT_EQ(window.messages.size(), 1u) << "the earlier attempt's message only";
    EXPECT_EQ(window.screen, Screen::Welcome);
    EXPECT_TRUE(NoAccessorWhileShowing(log));
    EXPECT_FALSE(flow.CompletionShown());
    // A failed reading keeps the earlier location; a timer's failure comes
    // after the removal.
    EXPECT_EQ(flow.InstallLocation(), registry ? u"C:\\Earlier" : kInstall);
    EXPECT_EQ(files.Has(kExe), registry);
    EXPECT_EQ(hive.Has(kEntryKey), registry);

    // With the registration mended, the next press removes.
    window.timerFails = false;
    Stage(kExe, kInstall);
    flow.Panel1Click();
    EXPECT_EQ(window.screen, Screen::Removed);
    EXPECT_TRUE(window.timerEnabled);
    EXPECT_FALSE(hive.Has(kEntryKey));
    flow.Timer1Timer();
    EXPECT_TRUE(flow.CompletionShown());
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ErrorDisplay,
    testing::Values(ErrorCase{"DisplayIcon of the wrong type", u"DisplayIcon",
                              u"Invalid data type for 'DisplayIcon'"},
                    ErrorCase{"InstallLocation of the wrong type", u"InstallLocation",
                              u"Invalid data type for 'InstallLocation'"},
                    ErrorCase{"DisplayIcon that cannot be read", u"DisplayIcon",
                              u"Failed to get data for 'DisplayIcon'"},
                    ErrorCase{"a timer that cannot be armed", u"", u"Not enough timers available"}),
    [](const testing::TestParamInfo<ErrorCase>& test) { return CaseName(test.param.name); });

TEST_F(FlowTest, FinalCleanupUsesTheLocationOfTheSuccessfulAttempt) {
    // The first attempt reads an older location; while its message is up the
    // launcher ends and its registration changes.
    const Text kOld = u"C:\\Games\\Old";
    files.Add(kOld + u"\\keep.txt");
    Register(kExe, kOld);
    files.nodes[kExe].held = true;
    window.onMessage = [&] {
        files.nodes[kExe].held = false;
        Register(kExe, kInstall);
    };
    flow.Panel1Click();
    ASSERT_EQ(window.messages.size(), 1u);
    ASSERT_EQ(window.screen, Screen::Removed);
    EXPECT_EQ(flow.InstallLocation(), kInstall);
    flow.Timer1Timer();

    flow.Panel1Click();
    // The window closes before any folder goes: a large tree never holds it open.
    EXPECT_TRUE(window.closed);
    EXPECT_FALSE(files.Has(kShortcut));
    EXPECT_TRUE(files.Has(kInstall) && files.Has(kGameData));

    actions.RemoveHeldFolders();
    EXPECT_FALSE(files.Has(kInstall));
    EXPECT_FALSE(files.Has(kGameData));
    EXPECT_TRUE(files.Has(kOld + u"\\keep.txt"));
    EXPECT_TRUE(files.Has(u"C:\\users\\root\\AppData\\Roaming"));
    EXPECT_TRUE(shell.requests.empty()) << "a folder removal went through the shell";
    EXPECT_TRUE(shell.started.empty()) << "a folder removal started a process";
}

TEST_F(FlowTest, FinalCleanupClosesTheWindowWhenItHasNothingToRemove) {
    Register(kExe, u"");
    flow.Panel1Click();
    flow.Timer1Timer();
    ASSERT_TRUE(flow.CompletionShown());
    shell.folders.clear();
    const auto before = Paths();

    flow.Panel1Click();
    actions.RemoveHeldFolders();
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(Paths(), before);
}

}  // namespace
