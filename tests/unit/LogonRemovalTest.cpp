/*
 * Checks how the removal of an uninstaller's temporary copy is scheduled. ScheduleCopyRemoval
 * first asks for deletion at restart, the image and then its folder; when either is refused and
 * the copy is not elevated, it writes the value that LogonRemoval builds, a command that deletes
 * the folder at the next logon. LogonRemoval gives nothing for a folder it cannot put in that
 * command. A fake LaterRemoval logs the requests in order and refuses them as each test sets, so
 * nothing is deleted or registered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/LogonRemoval.h"

namespace {

using testing::ElementsAreArray;
using uninstall::LogonRemoval;
using uninstall::RunOnceValue;

const Text kSystem = u"C:\\Windows\\system32";
const Text kTemp = u"C:\\Users\\me\\AppData\\Local\\Temp";

// Every folder name the user's temporary folder may bring, kept literally
// between the double quotes.
TEST(LogonRemoval, TheCommandNamesTheFolderAsItIs) {
    // The command processor's path comes from the system directory passed in, and the folder
    // follows in double quotes. /d skips AutoRun commands and /v:off turns delayed expansion off,
    // so an exclamation mark in a folder name, as in the third case, stays literal.
    const Text kCmd = u"\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /c rd /s /q ";
    struct Case {
        const char* what;
        Text folder;
        Text name;
    };
    const Case cases[] = {
        {"plain", kTemp + u"\\TSU-00000f1c0a1b2c3d-00", u"TSU-00000f1c0a1b2c3d-00"},
        {"Cyrillic and spaces", u"C:\\Users\\Ёжик Петров\\AppData\\Local\\Temp\\TSU-1", u"TSU-1"},
        {"the command processor's own characters", u"C:\\Users\\Tom & Jerry (^1)!;,=\\Temp\\TSU-1",
         u"TSU-1"},
        {"a short name", u"C:\\Users\\TOMJER~1\\AppData\\Local\\Temp\\TSU-2", u"TSU-2"},
        {"another drive", u"D:\\Temp\\TSU-3", u"TSU-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto value = LogonRemoval(kSystem, c.folder);
        ASSERT_TRUE(value);
        // The value's name ends in the folder's last component, so copies in differently named
        // folders do not overwrite each other's value.
        EXPECT_EQ(value->name, u"Tessarine Uninstaller " + c.name);
        EXPECT_EQ(value->command, kCmd + u"\"" + c.folder + u"\"");
    }
}

TEST(LogonRemoval, NothingForAFolderThatCannotStandBetweenQuotes) {
    const struct {
        const char* what;
        Text system;
        Text folder;
    } cases[] = {
        {"a percent sign, which the command processor expands", kSystem,
         u"C:\\Users\\100%\\Temp\\TSU-1"},
        {"a variable", kSystem, u"C:\\Users\\%USERNAME%\\Temp\\TSU-1"},
        {"a double quote", kSystem, u"C:\\Users\\a\" & rd /s /q \"C:\\\\Temp\\TSU-1"},
        {"empty", kSystem, u""},
        {"relative", kSystem, u"Temp\\TSU-1"},
        {"a share", kSystem, u"\\\\server\\share\\TSU-1"},
        {"the long-path namespace", kSystem, u"\\\\?\\C:\\Temp\\TSU-1"},
        {"a drive's root", kSystem, u"C:\\"},
        {"a trailing separator", kSystem, kTemp + u"\\TSU-1\\"},
        {"a stream", kSystem, kTemp + u"\\TSU-1::$INDEX_ALLOCATION"},
        {"a line break", kSystem, kTemp + u"\\TSU-1\r\nrd /s /q C:\\"},
        {"no system directory", u"", kTemp + u"\\TSU-1"},
        {"a system directory with a percent sign", u"C:\\%SystemRoot%\\system32",
         kTemp + u"\\TSU-1"},
    };
    // Either argument can rule the command out: the system directory goes into the same command
    // line, so an empty one or one with a percent sign gives no value either.
    for (const auto& c : cases) {
        EXPECT_EQ(LogonRemoval(c.system, c.folder), std::nullopt) << c.what;
    }
}

// Records what is asked; restart-time deletion refused as for a standard user.
class FakeLaterRemoval : public uninstall::LaterRemoval {
public:
    base::Status AtRestart(const Text& path) override {
        // Logged before the answer, with a refusal marked, so a test sees the attempts that failed
        // too.
        log.push_back("at restart " + fakes::Utf8(path) +
                      (refusedAtRestart(path) ? " (refused)" : ""));
        if (refusedAtRestart(path)) return base::Error::System(uninstall::kErrorAccessDenied);
        return {};
    }
    base::Status AtLogon(const RunOnceValue& value) override {
        // An attempt is logged without a mark even when the write then fails; the returned status
        // alone tells the two apart.
        log.push_back("at logon " + fakes::Utf8(value.name) + " = " + fakes::Utf8(value.command));
        if (!logonWritten) return base::Error::System(uninstall::kErrorAccessDenied);
        return {};
    }

    std::function<bool(const Text&)> refusedAtRestart = [](const Text&) { return false; };
    bool logonWritten = true;
    fakes::Log log;
};

TEST(ScheduleCopyRemoval, AtRestartWhenTheSystemTakesItElseAtTheNextLogon) {
    const Text folder = kTemp + u"\\TSU-1";
    const Text image = folder + u"\\TSUninstaller.exe";
    const std::string restartImage = "at restart " + fakes::Utf8(image);
    const std::string restartFolder = "at restart " + fakes::Utf8(folder);
    const std::string logon =
        "at logon Tessarine Uninstaller TSU-1 = "
        "\"C:\\Windows\\system32\\cmd.exe\" /d /v:off /c rd /s /q \"" +
        fakes::Utf8(folder) + "\"";
    struct Case {
        const char* what;
        std::function<bool(const Text&)> refused;
        bool logonWritten;
        bool scheduled;
        fakes::Log log;
    };
    // The image comes before its folder because a folder can be deleted at restart only once it is
    // empty. After a refused image the folder is not asked for; in the third case the image's
    // restart entry stays and the logon command is written as well.
    const Case cases[] = {
        {"an administrator: both at restart, no value",
         [](const Text&) { return false; },
         true,
         true,
         {restartImage, restartFolder}},
        {"a standard user: the folder at logon",
         [](const Text&) { return true; },
         true,
         true,
         {restartImage + " (refused)", logon}},
        {"only the folder refused at restart",
         [&](const Text& path) { return path == folder; },
         true,
         true,
         {restartImage, restartFolder + " (refused)", logon}},
        {"the value cannot be written",
         [](const Text&) { return true; },
         false,
         false,
         {restartImage + " (refused)", logon}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeLaterRemoval later;
        later.refusedAtRestart = c.refused;
        later.logonWritten = c.logonWritten;
        EXPECT_EQ(
            static_cast<bool>(uninstall::ScheduleCopyRemoval(later, false, kSystem, image, folder)),
            c.scheduled);
        EXPECT_THAT(later.log, ElementsAreArray(c.log));
    }
}

TEST(ScheduleCopyRemoval, NoValueForAFolderThatCannotBeNamed) {
    const Text folder = u"C:\\Users\\100%\\Temp\\TSU-1";
    FakeLaterRemoval later;
    later.refusedAtRestart = [](const Text&) { return true; };
    EXPECT_FALSE(uninstall::ScheduleCopyRemoval(later, false, kSystem,
                                                folder + u"\\TSUninstaller.exe", folder));
    // One entry: the image's refusal leads on to the logon way, and the percent sign stops that
    // before AtLogon is called.
    EXPECT_THAT(later.log, ElementsAreArray({"at restart C:\\Users\\100%\\Temp\\TSU-1\\"
                                             "TSUninstaller.exe (refused)"}));
}

// Elevated, the restart's deletion is the only way: its refusal writes no value.
TEST(ScheduleCopyRemoval, AnElevatedCopyWritesNoValue) {
    const Text folder = kTemp + u"\\TSU-1";
    FakeLaterRemoval later;
    later.refusedAtRestart = [](const Text&) { return true; };
    EXPECT_FALSE(uninstall::ScheduleCopyRemoval(later, true, kSystem,
                                                folder + u"\\TSUninstaller.exe", folder));
    // The same folder and refusal without elevation would write the logon value; here the log ends
    // with the refused image.
    EXPECT_THAT(later.log, ElementsAreArray({"at restart " + fakes::Utf8(folder) +
                                             "\\TSUninstaller.exe (refused)"}));
}

}  // namespace
