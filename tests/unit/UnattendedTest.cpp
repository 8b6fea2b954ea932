#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <numeric>
#include <set>

#include "Fakes.h"
#include "uninstall/CommandLine.h"
#include "uninstall/Flow.h"
#include "uninstall/Resolution.h"
#include "uninstall/RunLog.h"
#include "uninstall/Unattended.h"

namespace {

using fakes::Log;
using testing::IsEmpty;
using uninstall::kEntryKey;

const Text kExe = fakes::kLauncher;
const Text kInstall = fakes::kInstallFolder;
const Text kUninstaller = u"C:\\Games\\Tessarine\\TSUninstaller.exe";
const Text kLog = u"C:\\Logs\\tessarine.log";

// Time passes only in Sleep, and in what a test adds to it.
class FakeClock : public uninstall::Clock {
public:
    std::uint64_t Milliseconds() override { return now; }
    void Sleep(std::uint32_t milliseconds) override {
        sleptAt.push_back(now);
        slept.push_back(milliseconds);
        now += milliseconds;
        if (onSleep) onSleep();
    }

    static constexpr std::uint64_t kStart = 86'400'000;  // any point: a day into the uptime
    std::uint64_t now = kStart;
    std::vector<std::uint32_t> slept;
    std::vector<std::uint64_t> sleptAt;  // when each sleep began
    std::function<void()> onSleep;
};

// The machine, with a folder for a run's log, and the clock of an unattended
// run over it.
struct Machine : fakes::Machine {
    Machine() { files.AddFolder(u"C:\\Logs"); }

    int RunUnattended() { return uninstall::RunUnattended(Registries(), actions, clock); }

    // A run with its log at path, opened as the start opens it; -1 when it
    // cannot be. The log's lines afterwards.
    int RunLogged(const Text& path = kLog) {
        auto place = uninstall::RunLog::Find(files, path);
        if (!place) return -1;
        return uninstall::RunUnattended(Registries(), actions, clock, *std::move(place));
    }
    std::vector<std::string> LogLines(const Text& path = kLog) const {
        std::vector<std::string> lines;
        const std::string& content = files.nodes.at(path).content;
        for (std::size_t at = 0; at < content.size();) {
            const auto end = content.find("\r\n", at);
            lines.push_back(content.substr(at, end - at));
            at = end == std::string::npos ? content.size() : end + 2;
        }
        return lines;
    }

    // Every key with its values' texts.
    std::map<Text, std::map<Text, Text>> Keys() const {
        std::map<Text, std::map<Text, Text>> keys;
        for (const auto& [key, values] : hive.keys) {
            for (const auto& [name, value] : values) keys[key][name] = value.text;
            keys[key];
        }
        return keys;
    }

    // The log without what only a window shows.
    Log Actions() const {
        Log done;
        for (const std::string& entry : log) {
            const bool shown = entry.rfind("screen ", 0) == 0 || entry == "enable Timer1" ||
                               entry == "close" || entry.rfind("message ", 0) == 0;
            if (!shown) done.push_back(entry);
        }
        return done;
    }

    // Each removal attempt reads the registration afresh.
    long Attempts() const { return std::count(log.begin(), log.end(), "read DisplayIcon"); }

    FakeClock clock;
};

// The unattended run does what the two presses do, in the same order,
// through the same checks: the same log of registry and file-system calls,
// the same hand-over, the same machine afterwards.
struct Setup {
    const char* name;
    std::function<void(Machine&)> apply;
    int exit = uninstall::kExitRemoved;  // a leftover gives kExitFailed
};

void PrintTo(const Setup& setup, std::ostream* out) { *out << setup.name; }

class AsThePresses : public testing::TestWithParam<Setup> {};

TEST_P(AsThePresses, SameCallsInTheSameOrderAndTheSameResult) {
    Machine pressed;
    Machine quiet;
    GetParam().apply(pressed);
    GetParam().apply(quiet);

    fakes::FakeWindow window{pressed.log};
    uninstall::UninstallFlow flow{window, pressed.Registries(), pressed.actions};
    flow.Start();
    if (!flow.CompletionShown()) {
        flow.Panel1Click();
        flow.Timer1Timer();
    }
    flow.Panel1Click();
    flow.Finish();
    ASSERT_TRUE(window.closed);

    EXPECT_EQ(quiet.RunUnattended(), GetParam().exit);
    EXPECT_EQ(quiet.Actions(), pressed.Actions());
    EXPECT_EQ(quiet.Paths(), pressed.Paths());
    EXPECT_EQ(quiet.Keys(), pressed.Keys());
    EXPECT_FALSE(quiet.hive.Has(kEntryKey));
    EXPECT_THAT(quiet.clock.slept, IsEmpty());
    EXPECT_THAT(quiet.shell.requests, IsEmpty()) << "the page or a folder through the shell";
    EXPECT_THAT(quiet.shell.started, IsEmpty()) << "a process started";
}

INSTANTIATE_TEST_SUITE_P(
    Setups, AsThePresses,
    testing::Values(
        Setup{"whole_install", [](Machine&) {}},
        Setup{"uninstaller_inside_the_install_folder",
              [](Machine& m) {
                  m.files.Add(kUninstaller);
                  m.afterExit.image = kUninstaller;
              }},
        Setup{"copy_that_cannot_start",
              [](Machine& m) {
                  m.files.Add(kUninstaller);
                  m.afterExit.image = kUninstaller;
                  m.afterExit.starts = false;
              }},
        Setup{"install_folder_refused",
              [](Machine& m) { m.Register(kExe, u"C:\\windows\\system32"); }},
        Setup{"no_install_folder", [](Machine& m) { m.Register(kExe, u""); }},
        Setup{"no_game_data_and_no_shortcut",
              [](Machine& m) {
                  m.files.nodes.erase(u"C:\\users\\root\\AppData\\Roaming\\.minecraft");
                  m.files.nodes.erase(
                      u"C:\\users\\root\\AppData\\Roaming\\.minecraft\\options.txt");
                  m.files.nodes.erase(u"C:\\users\\root\\Desktop\\Tessarine.lnk");
              }},
        Setup{"launcher_removed_by_hand", [](Machine& m) { m.files.nodes.erase(kExe); }},
        Setup{"record_left_and_no_registration",
              [](Machine& m) {
                  m.files.nodes.erase(kExe);
                  m.hive.keys.erase(kEntryKey);
                  m.Record(kInstall);
              }},
        Setup{"record_left_with_only_the_game_data",
              [](Machine& m) {
                  m.files.nodes.erase(kExe);
                  m.files.nodes.erase(kInstall);
                  m.files.nodes.erase(u"C:\\users\\root\\Desktop\\Tessarine.lnk");
                  m.hive.keys.erase(kEntryKey);
                  m.Record(kInstall);
              }},
        Setup{"record_of_a_refused_folder",
              [](Machine& m) {
                  m.hive.keys.erase(kEntryKey);
                  m.Record(u"C:\\windows\\system32");
              }},
        Setup{"record_and_registration", [](Machine& m) { m.Record(u"C:\\Games\\Old"); }},
        Setup{"a_file_in_use_in_the_install_folder",
              [](Machine& m) {
                  fakes::Node held;
                  held.deletionError = uninstall::kErrorSharingViolation;
                  m.files.Add(kInstall + u"\\logs\\latest.log", held);
              },
              uninstall::kExitFailed}),
    [](const testing::TestParamInfo<Setup>& test) { return test.param.name; });

// While the launcher is in use: an attempt every second, for up to 30 s from
// the first; the last one lands on the 30 s.
TEST(Unattended, TriesAgainEverySecondForThirtySeconds) {
    struct Case {
        const char* name;
        std::optional<std::uint64_t> freeAfterMs;  // nullopt: in use throughout
        int code;
    };
    const Case cases[] = {
        {"free at the start", 0, uninstall::kExitRemoved},
        {"free after 29 s", 29'000, uninstall::kExitRemoved},
        {"free just after 29 s", 29'001, uninstall::kExitRemoved},
        {"free at 30 s", 30'000, uninstall::kExitRemoved},
        {"free just after 30 s", 30'001, uninstall::kExitFailed},
        {"in use throughout", std::nullopt, uninstall::kExitFailed},
    };
    for (const bool running : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (running ? ", a running image" : ", held open"));
            Machine m;
            const auto hold = [&](bool on) {
                if (running) {
                    m.files.nodes[kExe].held = on;
                } else {
                    m.files.nodes[kExe].deletionError = on ? uninstall::kErrorSharingViolation : 0;
                }
            };
            hold(c.freeAfterMs != 0u);
            m.clock.onSleep = [&] {
                if (c.freeAfterMs && m.clock.now - FakeClock::kStart >= *c.freeAfterMs) hold(false);
            };
            const auto before = m.Paths();

            EXPECT_EQ(m.RunUnattended(), c.code);
            const auto slept = std::accumulate(m.clock.slept.begin(), m.clock.slept.end(), 0ull);
            for (std::uint32_t each : m.clock.slept) EXPECT_LE(each, uninstall::kRetryIntervalMs);
            if (c.code == uninstall::kExitRemoved) {
                EXPECT_FALSE(m.files.Has(kExe));
                EXPECT_FALSE(m.hive.Has(kEntryKey));
                EXPECT_FALSE(m.files.Has(kInstall));
                EXPECT_EQ(m.Attempts(), static_cast<long>(m.clock.slept.size()) + 1);
                EXPECT_LE(slept, uninstall::kRetryForMs);
            } else {
                // Given up at 30 s, having removed nothing at all.
                EXPECT_EQ(slept, uninstall::kRetryForMs);
                EXPECT_EQ(m.Attempts(), 31);
                EXPECT_EQ(m.Paths(), before);
                EXPECT_TRUE(m.hive.Has(kEntryKey));
                EXPECT_THAT(m.afterExit.handedOver, IsEmpty());
            }
        }
    }
}

// An attempt that takes time of its own does not push the last one past 30 s.
TEST(Unattended, SlowAttemptsStillEndAtThirtySeconds) {
    Machine m;
    m.files.nodes[kExe].held = true;
    m.files.onOpen = [&](const Text&) { m.clock.now += 150; };
    EXPECT_EQ(m.RunUnattended(), uninstall::kExitFailed);
    EXPECT_LE(m.clock.now - FakeClock::kStart, uninstall::kRetryForMs + 1'000);
    EXPECT_GE(m.clock.now - FakeClock::kStart, uninstall::kRetryForMs);
    // No wait goes past the 30 s: the last one is cut short to end there.
    ASSERT_FALSE(m.clock.slept.empty());
    for (std::size_t i = 0; i < m.clock.slept.size(); ++i) {
        EXPECT_LE(m.clock.sleptAt[i] + m.clock.slept[i],
                  FakeClock::kStart + uninstall::kRetryForMs);
    }
    EXPECT_LT(m.clock.slept.back(), uninstall::kRetryIntervalMs);
    EXPECT_TRUE(m.files.Has(kExe));
}

// Nothing registered and nothing left to finish: a record of another form
// than its own is deleted and stands for nothing.
TEST(Unattended, NothingRegisteredNorLeftGives1605AndRemovesNothing) {
    const std::optional<fakes::Value> records[] = {
        std::nullopt,
        fakes::Value{Text(), std::nullopt,
                     uninstall::StoredValue{u"InstallLocation", 4, {1, 0, 0, 0}}},
        fakes::Value{Text(), std::nullopt,
                     uninstall::StoredValue{u"Other", 1, fakes::TextData(kInstall)}},
    };
    for (const auto& record : records) {
        SCOPED_TRACE(record ? "a hostile record" : "no record");
        Machine m;
        m.hive.keys.clear();
        if (record) m.hive.keys[uninstall::kRecordKey][record->stored->name] = *record;
        const auto before = m.Paths();
        EXPECT_EQ(m.RunUnattended(), uninstall::kExitNotRegistered);
        EXPECT_TRUE(m.hive.keys.empty());
        EXPECT_EQ(m.Paths(), before);
        EXPECT_THAT(m.clock.slept, IsEmpty());
    }
}

// With no registration, the record's clean-up is finished, and the record
// goes with what it stands for; what is left keeps it.
TEST(Unattended, ARecordAloneIsFinished) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a file in use in the game data" : "nothing in use");
        Machine m;
        m.files.nodes.erase(kExe);
        m.hive.keys.erase(kEntryKey);
        m.Record(kInstall);
        const Text save = u"C:\\users\\root\\AppData\\Roaming\\.minecraft\\options.txt";
        if (held) m.files.nodes[save].deletionError = uninstall::kErrorSharingViolation;
        EXPECT_EQ(m.RunUnattended(), held ? uninstall::kExitFailed : uninstall::kExitRemoved);
        EXPECT_FALSE(m.files.Has(kInstall));
        EXPECT_FALSE(m.files.Has(u"C:\\users\\root\\Desktop\\Tessarine.lnk"));
        EXPECT_EQ(m.files.Has(save), held);
        EXPECT_EQ(m.hive.Has(uninstall::kRecordKey), held);
        EXPECT_FALSE(m.hive.Has(kEntryKey));
    }
}

// What the clean-up leaves (a file in use, a folder that cannot go) keeps
// the record and gives 1603; once it is free, the next run finishes and
// gives 0. A folder handed to the copy counts as done: the exit never waits
// for the copy, which finishes the record.
TEST(Unattended, LeftoversGiveFailureUntilARunFinishesThem) {
    const Text save = u"C:\\users\\root\\AppData\\Roaming\\.minecraft\\saves\\level.dat";
    const Text subfolder = kInstall + u"\\runtime";
    const Text game = u"C:\\users\\root\\AppData\\Roaming\\.minecraft";
    const struct {
        const char* what;
        std::function<void(Machine&)> hold;
        std::function<void(Machine&)> free;
    } rows[] = {
        {"a file in use",
         [&](Machine& m) {
             fakes::Node held;
             held.deletionError = uninstall::kErrorSharingViolation;
             m.files.Add(save, held);
         },
         [&](Machine& m) { m.files.nodes[save].deletionError = 0; }},
        {"a folder that cannot be opened",
         [&](Machine& m) { m.files.nodes[game].openError = uninstall::kErrorAccessDenied; },
         [&](Machine& m) { m.files.nodes[game].openError = 0; }},
        {"a folder that cannot go",
         [&](Machine& m) {
             fakes::Node folder = fakes::FolderNode();
             folder.deletionError = uninstall::kErrorAccessDenied;
             m.files.Add(subfolder, folder);
         },
         [&](Machine& m) { m.files.nodes[subfolder].deletionError = 0; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Machine m;
        row.hold(m);
        EXPECT_EQ(m.RunUnattended(), uninstall::kExitFailed);
        EXPECT_FALSE(m.files.Has(kExe));
        EXPECT_FALSE(m.hive.Has(kEntryKey));
        EXPECT_TRUE(m.hive.Has(uninstall::kRecordKey));
        row.free(m);
        EXPECT_EQ(m.RunUnattended(), uninstall::kExitRemoved);
        EXPECT_FALSE(m.files.Has(kInstall));
        EXPECT_FALSE(m.files.Has(save));
        EXPECT_FALSE(m.files.Has(game));
        EXPECT_FALSE(m.hive.Has(uninstall::kRecordKey));
    }
}

// What the checks keep inside a removed folder counts as done: the folder
// stays with it, the record goes, and the next start is an ordinary one.
TEST(Unattended, WhatTheChecksKeepInsideAFolderCountsAsDone) {
    Machine m;
    m.files.Add(u"C:\\Shared\\saves\\world.dat");
    m.files.AddUnixLink(kInstall + u"\\shared", u"C:\\Shared");
    EXPECT_EQ(m.RunUnattended(), uninstall::kExitRemoved);
    EXPECT_TRUE(m.files.Has(u"C:\\Shared\\saves\\world.dat"));
    EXPECT_TRUE(m.files.Has(kInstall + u"\\shared"));
    EXPECT_FALSE(m.hive.Has(uninstall::kRecordKey));
    EXPECT_EQ(m.RunUnattended(), uninstall::kExitNotRegistered);
}

TEST(Unattended, AFolderHandedToTheCopyCountsAsDone) {
    for (const Text& holder : {kInstall, Text(u"C:\\users\\root\\AppData\\Roaming\\.minecraft")}) {
        SCOPED_TRACE(fakes::Utf8(holder));
        Machine m;
        m.afterExit.image = holder + u"\\TSUninstaller.exe";
        m.files.Add(*m.afterExit.image);
        EXPECT_EQ(m.RunUnattended(), uninstall::kExitRemoved);
        EXPECT_TRUE(m.files.Has(holder));
        EXPECT_TRUE(m.hive.Has(uninstall::kRecordKey));  // the copy's to delete
    }
}

// A value that no file system could hold names nothing: never handed to the
// system, it is as one that names nothing there. The launcher is taken as
// removed already, a folder as gone, and the next run is an ordinary one.
TEST(Unattended, ValuesNoFileSystemHoldsNameNothing) {
    const Text longName(256, u'n');
    const Text longPath = u"C:\\Games\\" + Text(10, u'x') + [] {
        Text deep;
        for (int i = 0; i < 200; ++i) deep += u"\\" + Text(180, u'd');
        return deep;
    }();  // past the longest path
    for (const Text& value : {u"C:\\Games\\" + longName, longPath}) {
        SCOPED_TRACE(value.size());
        for (const bool asLauncher : {true, false}) {
            SCOPED_TRACE(asLauncher ? "DisplayIcon" : "the record");
            Machine m;
            std::vector<Text> asked;
            m.files.onOpen = [&](const Text& path) { asked.push_back(path); };
            if (asLauncher) {
                m.Register(value + u"\\Tessarine.exe", value);
            } else {
                m.hive.keys.erase(kEntryKey);
                m.Record(value);
            }
            // A record longer than the longest path is none at all.
            const bool none = !asLauncher && value.size() > uninstall::kRecordMaxChars;
            EXPECT_EQ(m.RunUnattended(),
                      none ? uninstall::kExitNotRegistered : uninstall::kExitRemoved);
            EXPECT_FALSE(m.hive.Has(kEntryKey));
            EXPECT_FALSE(m.hive.Has(uninstall::kRecordKey));
            EXPECT_TRUE(m.files.Has(kExe));
            for (const Text& path : asked) EXPECT_TRUE(uninstall::IsHoldable(path));
            EXPECT_EQ(m.RunUnattended(), uninstall::kExitNotRegistered);
        }
    }
}

// What waiting cannot change, and every report: 1603 at once, nothing removed.
TEST(Unattended, WhatCannotBeRemovedGives1603AtOnceWithNothingRemoved) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> apply;
    };
    const Case cases[] = {
        {"a relative path", [](Machine& m) { m.Register(u"Tessarine\\Tessarine.exe", kInstall); }},
        {"a variable", [](Machine& m) { m.Register(u"%LOCALAPPDATA%\\Tessarine.exe", kInstall); }},
        {"an icon index", [](Machine& m) { m.Register(kExe + u",0", kInstall); }},
        {"an empty DisplayIcon", [](Machine& m) { m.Register(u"", kInstall); }},
        {"a folder", [](Machine& m) { m.Register(kInstall, kInstall); }},
        {"a refused area",
         [](Machine& m) { m.Register(u"C:\\windows\\system32\\kernel32.dll", kInstall); }},
        {"the uninstaller itself",
         [](Machine& m) {
             m.files.Add(kUninstaller);
             m.afterExit.image = kUninstaller;
             m.Register(kUninstaller, kInstall);
         }},
        {"no right to delete it",
         [](Machine& m) { m.files.nodes[kExe].deletionError = uninstall::kErrorAccessDenied; }},
        {"a drive not ready",
         [](Machine& m) {
             m.files.notReady.insert(u'E');
             m.Register(u"E:\\Tessarine\\Tessarine.exe", kInstall);
         }},
        {"DisplayIcon of the wrong type",
         [](Machine& m) {
             m.hive.keys[kEntryKey][u"DisplayIcon"].failure =
                 u"Invalid data type for 'DisplayIcon'";
         }},
        {"InstallLocation that cannot be read",
         [](Machine& m) {
             m.hive.keys[kEntryKey][u"InstallLocation"].failure =
                 u"Failed to get data for 'InstallLocation'";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        c.apply(m);
        const auto before = m.Paths();
        const auto values = m.hive.keys;
        EXPECT_EQ(m.RunUnattended(), uninstall::kExitFailed);
        EXPECT_EQ(m.Paths(), before);
        EXPECT_TRUE(m.hive.Has(kEntryKey));
        EXPECT_THAT(m.clock.slept, IsEmpty());
        EXPECT_EQ(std::count(m.log.begin(), m.log.end(), "registry created"),
                  std::count(m.log.begin(), m.log.end(), "registry released"));
    }
}

// /LOG: a line for each step, what was removed and what was kept and why,
// then the exit code; a later run appends to the same file.
TEST(UnattendedLog, EveryStepAndTheExitCode) {
    const std::string game = "C:\\users\\root\\AppData\\Roaming\\.minecraft";
    const std::string entry =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessarine";
    const std::string record = "HKEY_CURRENT_USER\\Software\\Tessarine Uninstaller";
    const std::string held = "C:\\Games\\Tessarine\\logs\\latest.log";
    const struct {
        const char* what;
        std::function<void(Machine&)> apply;
        int exit;
        std::vector<std::string> lines;
    } rows[] = {
        {"everything removed",
         [](Machine&) {},
         uninstall::kExitRemoved,
         {"unattended uninstall", "launcher removed: C:\\Games\\Tessarine\\Tessarine.exe",
          "registration removed: " + entry,
          "shortcut removed: C:\\users\\root\\Desktop\\Tessarine.lnk",
          "game data folder removed (1 files, 1 folders): " + game,
          "install folder removed (0 files, 1 folders): C:\\Games\\Tessarine",
          "record removed: " + record, "exit code 0"}},
        {"a file in use",
         [](Machine& m) {
             fakes::Node node;
             node.deletionError = uninstall::kErrorSharingViolation;
             m.files.Add(kInstall + u"\\logs\\latest.log", node);
         },
         uninstall::kExitFailed,
         {"unattended uninstall", "launcher removed: C:\\Games\\Tessarine\\Tessarine.exe",
          "registration removed: " + entry,
          "shortcut removed: C:\\users\\root\\Desktop\\Tessarine.lnk",
          "game data folder removed (1 files, 1 folders): " + game,
          "entry kept: " + held + ": in use",
          "install folder kept: C:\\Games\\Tessarine: partly removed (0 files, 0 folders); what "
          "is kept is listed above",
          "record kept for a later run: " + record, "exit code 1603"}},
        {"a refused install folder",
         [](Machine& m) { m.Register(kExe, u"C:\\windows\\system32"); },
         uninstall::kExitRemoved,
         {"unattended uninstall", "launcher removed: C:\\Games\\Tessarine\\Tessarine.exe",
          "registration removed: " + entry,
          "install folder kept: C:\\windows\\system32: inside the system's folders",
          "shortcut removed: C:\\users\\root\\Desktop\\Tessarine.lnk",
          "game data folder removed (1 files, 1 folders): " + game, "record removed: " + record,
          "exit code 0"}},
        {"the install folder handed over",
         [](Machine& m) {
             m.files.Add(kUninstaller);
             m.afterExit.image = kUninstaller;
         },
         uninstall::kExitRemoved,
         {"unattended uninstall", "launcher removed: C:\\Games\\Tessarine\\Tessarine.exe",
          "registration removed: " + entry,
          "install folder handed over to the copy: C:\\Games\\Tessarine",
          "shortcut removed: C:\\users\\root\\Desktop\\Tessarine.lnk",
          "game data folder removed (1 files, 1 folders): " + game,
          "record kept for the copy to remove: " + record, "exit code 0"}},
        {"the launcher in use throughout",
         [](Machine& m) { m.files.nodes[kExe].deletionError = uninstall::kErrorSharingViolation; },
         uninstall::kExitFailed,
         {"unattended uninstall",
          "launcher kept: C:\\Games\\Tessarine\\Tessarine.exe: in use for 30 s of retries",
          "exit code 1603"}},
        {"a launcher refused",
         [](Machine& m) { m.Register(u"C:\\windows\\system32\\kernel32.dll", kInstall); },
         uninstall::kExitFailed,
         {"unattended uninstall",
          "launcher kept: C:\\windows\\system32\\kernel32.dll: inside the system's folders",
          "exit code 1603"}},
        {"nothing registered",
         [](Machine& m) { m.hive.keys.erase(kEntryKey); },
         uninstall::kExitNotRegistered,
         {"unattended uninstall", "registration not there: " + entry, "exit code 1605"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Machine m;
        row.apply(m);
        EXPECT_EQ(m.RunLogged(), row.exit);
        EXPECT_EQ(m.LogLines(), row.lines);
    }
}

// A log inside a folder the run would remove, by the registration or by the
// record, and one that cannot be opened: 1603, with nothing done, the log
// not even made.
TEST(UnattendedLog, ALogThatCannotBeHadSafelyDoesNothing) {
    const Text game = u"C:\\users\\root\\AppData\\Roaming\\.minecraft";
    const struct {
        const char* what;
        Text log;
        bool recorded;
    } rows[] = {
        {"inside the install folder", kInstall + u"\\uninstall.log", false},
        {"deeper inside it, by another case", u"c:\\games\\TESSARINE\\logs\\u.log", false},
        {"inside the game data folder", game + u"\\uninstall.log", false},
        {"inside the recorded folder", kInstall + u"\\uninstall.log", true},
        {"a folder", u"C:\\Logs", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Machine m;
        if (row.recorded) {
            m.hive.keys.erase(kEntryKey);
            m.Record(kInstall);
        }
        m.files.AddFolder(kInstall + u"\\logs");
        const auto paths = m.Paths();
        const auto keys = m.Keys();
        EXPECT_EQ(m.RunLogged(row.log), uninstall::kExitFailed);
        EXPECT_EQ(m.Paths(), paths);
        EXPECT_EQ(m.Keys(), keys);
    }
}

TEST(UnattendedLog, ARetryAppendsToTheSameLog) {
    Machine m;
    const Text held = u"C:\\users\\root\\AppData\\Roaming\\.minecraft\\saves\\level.dat";
    fakes::Node node;
    node.deletionError = uninstall::kErrorSharingViolation;
    m.files.Add(held, node);
    EXPECT_EQ(m.RunLogged(), uninstall::kExitFailed);
    m.files.nodes[held].deletionError = 0;
    EXPECT_EQ(m.RunLogged(), uninstall::kExitRemoved);
    const auto lines = m.LogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "unattended uninstall"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "exit code 1603"), 1);
    EXPECT_EQ(lines.back(), "exit code 0");
    EXPECT_THAT(lines, testing::Contains(testing::StartsWith("clean-up left by an earlier run")));
}

// Without the switch nothing is written anywhere: no file is made, and every
// file left has what it had.
TEST(UnattendedLog, NoLogWritesNoFile) {
    Machine m;
    std::map<Text, std::string> before;
    for (const auto& [path, node] : m.files.nodes) before[path] = node.content;
    EXPECT_EQ(m.RunUnattended(), uninstall::kExitRemoved);
    for (const auto& [path, node] : m.files.nodes) {
        const auto was = before.find(path);
        ASSERT_NE(was, before.end()) << "made " << fakes::Utf8(path);
        EXPECT_EQ(node.content, was->second) << "written to " << fakes::Utf8(path);
    }
}

}  // namespace
