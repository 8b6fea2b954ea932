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
using uninstall::kRecordKey;
using uninstall::Screen;

const Text kExe = fakes::kLauncher;
const Text kInstall = fakes::kInstallFolder;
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

class FlowTest : public testing::Test, protected fakes::Machine {
protected:
    // The registration and the launcher it names.
    void Stage(const Text& displayIcon, const Text& location) {
        Register(displayIcon, location);
        files.Add(displayIcon);
    }

    // The record's text as stored, when the key holds it alone.
    std::optional<Text> RecordText() const {
        const auto key = hive.keys.find(kRecordKey);
        if (key == hive.keys.end() || key->second.size() != 1) return std::nullopt;
        const auto& [name, value] = *key->second.begin();
        if (name != u"InstallLocation" || value.stored) return std::nullopt;
        return value.text;
    }

    // What the whole uninstall leaves of the install: nothing, when it is all gone.
    std::vector<Text> InstallLeft() const {
        std::vector<Text> left;
        for (const Text& path : {kInstall, kGameData, kShortcut}) {
            if (files.Has(path)) left.push_back(path);
        }
        if (hive.Has(kEntryKey)) left.push_back(kEntryKey);
        if (hive.Has(kRecordKey)) left.push_back(kRecordKey);
        return left;
    }

    // The press on the completion screen, then the removal after the window closed.
    void Close() {
        flow.Panel1Click();
        EXPECT_TRUE(window.closed);
        flow.Finish();
    }

    // Another run of the program over the same registry and files, started.
    struct NextRun {
        explicit NextRun(FlowTest& test)
            : window{test.log}, flow{window, test.Registries(), test.actions} {
            flow.Start();
        }
        fakes::FakeWindow window;
        uninstall::UninstallFlow flow;
    };

    fakes::FakeWindow window{log};
    uninstall::UninstallFlow flow{window, Registries(), actions};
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
    flow.Finish();
    EXPECT_FALSE(files.Has(kInstall));
    EXPECT_FALSE(files.Has(kGameData));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RegistrationDeletion,
    testing::Values(KeyCase{"no sub-keys", {}, {}, {}},
                    KeyCase{"sub-keys two deep", {u"A", u"A\\B", u"C"}, {}, {}},
                    // The failure goes unnoticed.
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
        // A file that is not there is gone already only when named plainly,
        // where every check passes: none of these.
        {"a missing file with an icon index", kInstall + u"\\Gone.exe,0"},
        {"a missing file with a negative icon index", kInstall + u"\\Gone.exe,-101"},
        {"a relative path to a missing file", u"Games\\Tessarine\\Gone.exe"},
        {"a missing file under a variable kept literally", u"C:\\Games\\%APPDATA%\\Gone.exe"},
        // One pair of quotes around a path is that path; any other quote stays.
        {"a missing file between quotes with an icon index", u'"' + kInstall + u"\\Gone.exe\",0"},
        {"a missing file after a quote", u'"' + kInstall + u"\\Gone.exe"},
        {"a missing file before a quote", kInstall + u"\\Gone.exe\""},
        {"a missing file with a quote inside", u"\"C:\\Games\\\"Tessarine\\Gone.exe\""},
        {"a missing file between two pairs of quotes", u"\"\"" + kInstall + u"\\Gone.exe\"\""},
        {"a missing file under a variable between quotes", u"\"%APPDATA%\\Gone.exe\""},
        {"a pair of quotes around nothing", u"\"\""},
        {"a missing file on a drive that is not ready", u"E:\\Gone\\Gone.exe"},
        {"a missing file on a drive that is not there", u"Q:\\Tessarine\\Gone.exe"},
        {"a missing file in a folder it has no right to read", u"C:\\Games\\Sealed\\Gone.exe"},
        {"a missing file below a folder it has no right to read",
         u"C:\\Games\\Sealed\\Gone\\Gone.exe"},
        {"a missing file in a refused area", u"C:\\windows\\system32\\gone.dll"},
        {"a missing file below a link", u"C:\\Games\\Link\\gone.dll"},
        {"a missing file below a file", kInstall + u"\\launcher.cfg\\Gone.exe"},
        {"a missing file whose name ends in a dot", kInstall + u"\\Gone.exe."},
    };
    fakes::Node locked;
    locked.deletionError = uninstall::kErrorAccessDenied;
    files.Add(u"C:\\Games\\Locked\\Tessarine.exe", locked);
    files.Add(u"C:\\Games\\Tessarine\\TSUninstaller.exe");
    files.Add(kInstall + u"\\launcher.cfg");
    fakes::Node sealed = fakes::FolderNode();
    sealed.openError = uninstall::kErrorAccessDenied;
    files.Add(u"C:\\Games\\Sealed", sealed);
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

// Values wholly between one pair of double quotes, as several installers
// write them, are the paths inside: the launcher and its folder go, and the
// record holds the folder without the quotes.
TEST_F(FlowTest, QuotedValuesAreThePathsBetweenTheQuotes) {
    const auto quoted = [](const Text& path) { return u'"' + path + u'"'; };
    const struct {
        const char* what;
        Text displayIcon;
        Text location;
        bool launcherThere;
    } rows[] = {
        {"the launcher quoted", quoted(kExe), kInstall, true},
        {"the folder quoted", kExe, quoted(kInstall), true},
        {"both quoted", quoted(kExe), quoted(kInstall), true},
        {"a launcher removed already, quoted", quoted(kExe), quoted(kInstall), false},
    };
    const auto installed = files.nodes;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        files.nodes = installed;
        if (!row.launcherThere) files.nodes.erase(kExe);
        Register(row.displayIcon, row.location);
        NextRun run{*this};
        run.flow.Panel1Click();
        EXPECT_EQ(run.window.screen, Screen::Removed);
        EXPECT_FALSE(files.Has(kExe));
        EXPECT_FALSE(hive.Has(kEntryKey));
        EXPECT_EQ(RecordText(), kInstall);
        run.flow.Timer1Timer();
        run.flow.Panel1Click();
        run.flow.Finish();
        EXPECT_THAT(InstallLeft(), IsEmpty());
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
    Register(u"C:\\Games\\Tessarine\\Gone.exe,0", u"C:\\Earlier");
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

    flow.Finish();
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
    flow.Finish();
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(Paths(), before);
}

// The record of the clean-up still to do is written before the registration
// goes, and goes itself once the final clean-up has left nothing.
TEST_F(FlowTest, TheRecordIsWrittenBeforeTheRegistrationGoesAndGoesWithTheLastFolder) {
    flow.Start();
    EXPECT_EQ(window.screen, Screen::Welcome);
    flow.Panel1Click();
    EXPECT_EQ(RecordText(), kInstall);
    EXPECT_TRUE(
        InOrder(log, {"delete file " + fakes::Utf8(kExe), "create " + fakes::Utf8(kRecordKey),
                      "write InstallLocation", "delete key " + fakes::Utf8(kEntryKey)}));
    EXPECT_TRUE(NoAccessorWhileShowing(log));
    flow.Timer1Timer();
    flow.Panel1Click();
    // The window has closed; the folders are still to go, and the record with them.
    EXPECT_EQ(RecordText(), kInstall);
    flow.Finish();
    EXPECT_THAT(InstallLeft(), IsEmpty());
}

// Closed otherwise than by its bar, the completion screen keeps the record,
// as it keeps the data: the next start offers to finish.
TEST_F(FlowTest, ClosingTheCompletionScreenOtherwiseKeepsTheRecordForTheNextStart) {
    flow.Panel1Click();
    flow.Timer1Timer();
    flow.Finish();
    EXPECT_EQ(RecordText(), kInstall);
    EXPECT_TRUE(files.Has(kInstall) && files.Has(kGameData) && files.Has(kShortcut));

    NextRun again{*this};
    EXPECT_EQ(again.window.screen, Screen::Completion);
    EXPECT_TRUE(again.flow.CompletionShown());
    EXPECT_EQ(again.flow.InstallLocation(), kInstall);
    EXPECT_THAT(again.window.messages, IsEmpty());
    again.flow.Panel1Click();
    EXPECT_TRUE(again.window.closed);
    again.flow.Finish();
    EXPECT_THAT(InstallLeft(), IsEmpty());
}

// A file held open by a running game stays, and so does the record: once it
// is free, a run that starts on the completion screen removes it.
TEST_F(FlowTest, WhatIsHeldDuringTheCleanupKeepsTheRecordAndGoesAtTheNextRun) {
    const Text held = kGameData + u"\\saves\\world.dat";
    fakes::Node open = fakes::FileNode();
    open.deletionError = uninstall::kErrorSharingViolation;
    files.Add(held, open);
    flow.Panel1Click();
    flow.Timer1Timer();
    Close();
    EXPECT_TRUE(files.Has(held));
    EXPECT_FALSE(files.Has(kInstall));
    EXPECT_FALSE(files.Has(kShortcut));
    EXPECT_EQ(RecordText(), kInstall);

    files.nodes[held].deletionError = 0;
    NextRun again{*this};
    ASSERT_EQ(again.window.screen, Screen::Completion);
    again.flow.Panel1Click();
    again.flow.Finish();
    EXPECT_THAT(InstallLeft(), IsEmpty());
}

// A folder handed to the copy is the copy's to finish: the original keeps the
// record, whichever of the two folders went and whether the other was removed.
class HandOverTest : public FlowTest, public testing::WithParamInterface<const Text*> {};

TEST_P(HandOverTest, AFolderHandedToTheCopyKeepsTheRecord) {
    const Text& holder = *GetParam();
    afterExit.image = holder + u"\\TSUninstaller.exe";
    files.Add(*afterExit.image);
    flow.Panel1Click();
    flow.Timer1Timer();
    Close();
    EXPECT_THAT(afterExit.handedOver, ElementsAre(holder));
    EXPECT_NE(files.Has(kGameData), &holder == &kInstall);
    EXPECT_NE(files.Has(kInstall), &holder == &kGameData);
    EXPECT_EQ(RecordText(), kInstall);
}

INSTANTIATE_TEST_SUITE_P(EitherFolder, HandOverTest, testing::Values(&kInstall, &kGameData),
                         [](const auto& held) {
                             return std::string(held.param == &kInstall ? "install" : "game_data");
                         });

// Where the record cannot be written, the registration stays, so that one of
// the two always knows the install folder; the user sees the same run.
TEST_F(FlowTest, ARecordThatCannotBeWrittenKeepsTheRegistration) {
    hive.links.insert(kRecordKey);
    hive.undeletable.insert(kRecordKey);
    flow.Panel1Click();
    EXPECT_EQ(window.screen, Screen::Removed);
    EXPECT_TRUE(window.timerEnabled);
    EXPECT_FALSE(files.Has(kExe));
    EXPECT_TRUE(hive.Has(kEntryKey));
    EXPECT_FALSE(hive.Has(kRecordKey));
    flow.Timer1Timer();
    EXPECT_EQ(window.screen, Screen::Completion);
}

// The record's key made, but its value not written: the registration stays,
// as when the key cannot be made at all.
TEST_F(FlowTest, ARecordWhoseValueCannotBeWrittenKeepsTheRegistration) {
    hive.unwritable.insert(kRecordKey);
    flow.Panel1Click();
    EXPECT_EQ(window.screen, Screen::Removed);
    EXPECT_FALSE(files.Has(kExe));
    EXPECT_TRUE(hive.Has(kEntryKey));
}

// A launcher that is not there, below a folder that cannot be read: whether
// it is there cannot be told, so it is not taken for one removed already.
TEST_F(FlowTest, ALauncherBelowAFolderThatCannotBeReadIsNotTakenAsGone) {
    files.AddFolder(u"C:\\Games\\Locked");
    files.nodes[u"C:\\Games\\Locked"].ownOpenError = uninstall::kErrorAccessDenied;
    const Text launcher = u"C:\\Games\\Locked\\Gone\\Tessarine.exe";
    Register(launcher, kInstall);
    flow.Panel1Click();
    EXPECT_THAT(window.messages, ElementsAre(kLauncherRunningMessage));
    EXPECT_EQ(window.screen, Screen::Welcome);
    EXPECT_TRUE(hive.Has(kEntryKey));
    EXPECT_FALSE(window.timerEnabled);
}

// The start: a record and no registration open the completion screen; with a
// registration the start is as always, and a successful attempt replaces the
// record. A record of any other form is deleted and the start is as always.
struct StartCase {
    const char* name;
    std::optional<fakes::Value> value;  // InstallLocation's, or none: no record
    bool registered;
    Screen screen;
    bool recordKept;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::uint8_t> Bytes(const Text& text) {
    auto data = fakes::TextData(text);
    data.resize(data.size() - 2);  // without the terminating null
    return data;
}

fakes::Value StoredAs(std::uint32_t type, std::vector<std::uint8_t> data) {
    return {Text(), std::nullopt,
            uninstall::StoredValue{u"InstallLocation", type, std::move(data)}};
}

class StartState : public FlowTest, public testing::WithParamInterface<StartCase> {};

TEST_P(StartState, OpensOnTheCompletionScreenOnlyForARecordAloneOfItsOwnForm) {
    const StartCase& c = GetParam();
    if (!c.registered) hive.keys.erase(kEntryKey);
    if (c.value) hive.keys[kRecordKey][u"InstallLocation"] = *c.value;
    const auto before = Paths();

    flow.Start();
    EXPECT_EQ(window.screen, c.screen);
    EXPECT_EQ(flow.CompletionShown(), c.screen == Screen::Completion);
    EXPECT_THAT(window.messages, IsEmpty());
    EXPECT_EQ(hive.Has(kRecordKey), c.recordKept);
    EXPECT_EQ(Paths(), before) << "the start removed something";
    EXPECT_TRUE(NoAccessorWhileShowing(log));
    if (c.screen == Screen::Completion) {
        EXPECT_EQ(flow.InstallLocation(), c.value->text);
        Close();
        EXPECT_FALSE(files.Has(kGameData));
        EXPECT_FALSE(files.Has(kShortcut));
        EXPECT_EQ(files.Has(kInstall), c.value->text != kInstall);
        EXPECT_FALSE(hive.Has(kRecordKey));
    } else if (c.registered) {
        // As always: the first press removes, and the record is the new one.
        flow.Panel1Click();
        EXPECT_EQ(window.screen, Screen::Removed);
        EXPECT_EQ(RecordText(), kInstall);
    } else {
        flow.Panel1Click();
        EXPECT_THAT(window.messages, ElementsAre(kLauncherRunningMessage));
        EXPECT_EQ(window.screen, Screen::Welcome);
        EXPECT_EQ(Paths(), before);
    }
}

const Text kLong(uninstall::kRecordMaxChars + 1, u'a');
const Text kLongest = u"C:\\" + Text(uninstall::kRecordMaxChars - 3, u'a');

INSTANTIATE_TEST_SUITE_P(
    Records, StartState,
    testing::Values(
        StartCase{"no record, a registration", std::nullopt, true, Screen::Welcome, false},
        StartCase{"no record, no registration", std::nullopt, false, Screen::Welcome, false},
        StartCase{"a record and no registration", fakes::Value{kInstall}, false, Screen::Completion,
                  true},
        StartCase{"a record and a registration", fakes::Value{kInstall}, true, Screen::Welcome,
                  true},
        StartCase{"a record of the longest text", fakes::Value{kLongest}, false, Screen::Completion,
                  true},
        StartCase{"a record naming no folder", fakes::Value{u""}, false, Screen::Completion, true},
        StartCase{"too long", fakes::Value{kLong}, false, Screen::Welcome, false},
        StartCase{"too long, with a registration", fakes::Value{kLong}, true, Screen::Welcome,
                  false},
        StartCase{"an expandable text", StoredAs(2, fakes::TextData(kInstall)), false,
                  Screen::Welcome, false},
        StartCase{"a number", StoredAs(4, {1, 0, 0, 0}), false, Screen::Welcome, false},
        StartCase{"several texts", StoredAs(7, fakes::TextData(kInstall + u'\0')), false,
                  Screen::Welcome, false},
        StartCase{"binary data", StoredAs(3, Bytes(kInstall)), false, Screen::Welcome, false},
        StartCase{"no terminating null", StoredAs(1, Bytes(kInstall)), false, Screen::Welcome,
                  false},
        StartCase{"more after the null",
                  StoredAs(1, fakes::TextData(kInstall + u'\0' + u"C:\\Other")), false,
                  Screen::Welcome, false},
        StartCase{"an odd byte",
                  StoredAs(1,
                           [] {
                               auto data = fakes::TextData(kInstall);
                               data.push_back(0);
                               return data;
                           }()),
                  false, Screen::Welcome, false},
        StartCase{"no data at all", StoredAs(1, {}), false, Screen::Welcome, false}),
    [](const testing::TestParamInfo<StartCase>& test) { return CaseName(test.param.name); });

// Anything else in the record's key: the record is deleted, the start as always.
TEST_F(FlowTest, ARecordWithAnythingElseInItIsDeletedAndTheStartIsAsAlways) {
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"another value", [&] { hive.keys[kRecordKey][u"Other"] = {u"x"}; }},
        {"a sub-key", [&] { hive.keys[kRecordKey + u"\\Sub"][u"Value"] = {u"x"}; }},
        {"the value under another name",
         [&] {
             hive.keys[kRecordKey] = {{u"Location", {kInstall}}};
         }},
        {"an empty key", [&] { hive.keys[kRecordKey].clear(); }},
        {"a registry link",
         [&] {
             hive.keys.erase(kRecordKey);
             hive.links.insert(kRecordKey);
         }},
    };
    hive.keys.erase(kEntryKey);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Record(kInstall);
        c.make();
        const auto before = Paths();
        NextRun start{*this};
        EXPECT_EQ(start.window.screen, Screen::Welcome);
        EXPECT_FALSE(start.flow.CompletionShown());
        EXPECT_FALSE(hive.Has(kRecordKey));
        EXPECT_FALSE(hive.Has(kRecordKey + u"\\Sub"));
        EXPECT_TRUE(hive.links.empty());
        EXPECT_EQ(Paths(), before);
    }
}

// The folder a record names is judged afresh, as the registration's is: a
// refused one stays, counts as gone, and the rest goes with the record.
TEST_F(FlowTest, ARecordNamingARefusedFolderRemovesTheRestAndGoes) {
    for (const Text& named : {Text(u"C:\\windows"), Text(u"C:\\users\\root"),
                              Text(u"C:\\Games\\Link"), Text(u"C:\\Games\\%APPDATA%")}) {
        SCOPED_TRACE(fakes::Utf8(named));
        ResetVolume();
        files.AddLink(u"C:\\Games\\Link", u"C:\\Program Files");
        hive.keys.erase(kEntryKey);
        Record(named);
        NextRun start{*this};
        ASSERT_EQ(start.window.screen, Screen::Completion);
        const auto system = files.Below(u"C:\\windows");
        const auto programs = files.Below(u"C:\\Program Files");
        start.flow.Panel1Click();
        start.flow.Finish();
        EXPECT_EQ(files.Below(u"C:\\windows"), system);
        EXPECT_EQ(files.Below(u"C:\\Program Files"), programs);
        EXPECT_TRUE(files.Has(u"C:\\users\\root\\Documents"));
        EXPECT_FALSE(files.Has(kGameData));
        EXPECT_FALSE(files.Has(kShortcut));
        EXPECT_FALSE(hive.Has(kRecordKey));
    }
}

// A launcher whose file is not there, named plainly where every check
// passes, is removed already: after the message, the uninstall goes on as
// after its deletion.
TEST_F(FlowTest, ALauncherAlreadyGoneGoesOnAsAfterItsDeletion) {
    const Text cases[] = {
        kInstall + u"\\Gone.exe",
        u"C:\\Games\\Removed\\Tessarine\\Tessarine.exe",
        u"C:\\PROGRA~1\\Tessarine\\Gone.exe",
        u"c:/games/tessarine/gone.exe",
        u"D:\\Games\\Tessarine.exe",
        u"D:\\Tessarine.exe",
    };
    files.drives.insert(u"D:");
    window.onMessage = [&] { EXPECT_EQ(window.screen, Screen::Working); };
    for (const Text& displayIcon : cases) {
        SCOPED_TRACE(fakes::Utf8(displayIcon));
        ResetVolume();
        files.nodes.erase(kExe);
        Register(displayIcon, kInstall);
        hive.keys.erase(kRecordKey);
        log.clear();
        window.messages.clear();
        window.timerEnabled = false;
        window.closed = false;
        uninstall::UninstallFlow gone{window, Registries(), actions};
        gone.Start();
        gone.Panel1Click();
        EXPECT_THAT(window.messages, ElementsAre(kLauncherRunningMessage));
        EXPECT_EQ(window.screen, Screen::Removed);
        EXPECT_TRUE(window.timerEnabled);
        EXPECT_FALSE(hive.Has(kEntryKey));
        EXPECT_EQ(RecordText(), kInstall);
        EXPECT_TRUE(NoAccessorWhileShowing(log));
        gone.Timer1Timer();
        EXPECT_EQ(window.screen, Screen::Completion);
        gone.Panel1Click();
        gone.Finish();
        EXPECT_THAT(InstallLeft(), IsEmpty());
    }
}

// The copy, once the original has ended, finishes what the record stands for;
// the original's image goes last, only once nothing else is left.
struct CopyCase {
    const char* name;
    Text image;  // the original's, inside the install folder
    bool recorded;
    std::vector<Text> held;  // files another program holds open meanwhile
    bool finished;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class CopyFinish : public FlowTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyFinish, RemovesWhatIsLeftAndTheImageLast) {
    const CopyCase& c = GetParam();
    files.Add(kInstall + u"\\runtime\\bin\\java.dll");
    files.Add(kGameData + u"\\saves\\world.dat");
    files.Add(c.image);
    for (const Text& path : c.held) {
        fakes::Node open = fakes::FileNode();
        open.deletionError = uninstall::kErrorSharingViolation;
        files.Add(path, open);
    }
    uninstall::RemovalActions copy{shell.Of(files)};
    EXPECT_EQ(copy.FinishAfterExit(files.Open(kInstall, uninstall::OpenFor::Removal), c.image,
                                   c.recorded),
              c.finished);
    for (const Text& path : c.held) EXPECT_TRUE(files.Has(path)) << fakes::Utf8(path);
    // The image stays with whatever could not go.
    EXPECT_EQ(files.Has(c.image), !c.finished);
    if (!c.finished) {
        // Nothing but the image, what is in use, and the folders that hold them.
        std::set<Text> kept;
        for (Text path : c.held) {
            for (; path.rfind(kInstall + u"\\", 0) == 0; path = path.substr(0, path.rfind(u'\\'))) {
                kept.insert(path);
            }
        }
        for (Text path = c.image; path != kInstall; path = path.substr(0, path.rfind(u'\\'))) {
            kept.insert(path);
        }
        const auto below = files.Below(kInstall);
        EXPECT_EQ(std::set<Text>(below.begin(), below.end()), kept);
    }
    EXPECT_FALSE(files.Has(kExe));
    EXPECT_FALSE(files.Has(kInstall + u"\\runtime"));
    EXPECT_EQ(files.Has(kShortcut), !c.recorded);
    EXPECT_EQ(files.Has(kGameData + u"\\saves\\world.dat"), !c.recorded);
    EXPECT_TRUE(files.Has(u"C:\\users\\root\\AppData\\Roaming"));
    EXPECT_TRUE(files.Has(u"C:\\users\\root\\Desktop"));
}

const Text kImage = kInstall + u"\\TSUninstaller.exe";

INSTANTIATE_TEST_SUITE_P(
    Copy, CopyFinish,
    testing::Values(
        CopyCase{"everything recorded goes", kImage, true, {}, true},
        CopyCase{"the image in a folder of its own",
                 kInstall + u"\\bin\\x86\\TSUninstaller.exe",
                 true,
                 {},
                 true},
        CopyCase{"with no record the install folder alone", kImage, false, {}, true},
        CopyCase{
            "a file in use in the game data", kImage, true, {kGameData + u"\\held.dat"}, false},
        CopyCase{
            "a file in use in the install folder", kImage, true, {kInstall + u"\\held.dat"}, false},
        CopyCase{"a file in use beside the image's folder",
                 kInstall + u"\\bin\\TSUninstaller.exe",
                 true,
                 {kInstall + u"\\bin\\held.dat"},
                 false}),
    [](const testing::TestParamInfo<CopyCase>& test) { return CaseName(test.param.name); });

// Handed a folder that the guard refuses, the copy removes nothing at all.
TEST_F(FlowTest, TheCopyHandedARefusedFolderRemovesNothing) {
    uninstall::RemovalActions copy{shell.Of(files)};
    const auto before = Paths();
    for (const Text& folder : {Text(u"C:\\windows\\system32"), Text(u"C:\\users\\root")}) {
        files.Add(folder + u"\\starter.exe");
        const auto staged = Paths();
        EXPECT_FALSE(copy.FinishAfterExit(files.Open(folder, uninstall::OpenFor::Removal),
                                          folder + u"\\starter.exe", true));
        EXPECT_EQ(Paths(), staged);
    }
    EXPECT_TRUE(files.Has(kGameData) && files.Has(kShortcut) && files.Has(kInstall));
    EXPECT_GE(Paths().size(), before.size());
}

// The handed-over folder renamed while the copy waits, to a name that the
// system would take for another folder or a device: nothing of it goes.
TEST_F(FlowTest, TheCopyRemovesNothingOfAFolderRenamedToANameTheSystemChanges) {
    for (const Text& renamed : {Text(u"C:\\ProgramData."), Text(u"C:\\Games\\CON"),
                                Text(u"C:\\Games\\Tessarine "), Text(u"C:\\Games\\nul.txt")}) {
        SCOPED_TRACE(fakes::Utf8(renamed));
        files.Add(kInstall + u"\\TSUninstaller.exe");
        uninstall::RemovalActions copy{shell.Of(files)};
        auto held = files.Open(kInstall, uninstall::OpenFor::Removal);
        files.Rename(kInstall, renamed);
        const auto staged = Paths();
        EXPECT_FALSE(copy.FinishAfterExit(std::move(held), renamed + u"\\TSUninstaller.exe", true));
        EXPECT_EQ(Paths(), staged);
        files.Rename(renamed, kInstall);
    }
}

}  // namespace
