#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Utf8.h"
#include "uninstall/AfterExit.h"
#include "uninstall/CommandLine.h"

namespace {

using testkit::Utf8;
using uninstall::StartMode;

const char* ModeName(StartMode mode) {
    switch (mode) {
        case StartMode::Window:
            return "Window";
        case StartMode::Unattended:
            return "Unattended";
        case StartMode::UnknownArgument:
            return "UnknownArgument";
    }
    return "?";
}

// Split as CommandLineToArgvW splits, the program's name left out.
TEST(SplitArguments, FollowsTheRulesOfTheSystemsSplitting) {
    struct Case {
        Text line;
        std::vector<Text> arguments;
    };
    const Case cases[] = {
        {u"p \"a b\" c", {u"a b", u"c"}},
        {u"p a\\\"b", {u"a\"b"}},                // \" is a quote
        {u"p a\\\\\"b c\"", {u"a\\b c"}},        // 2n backslashes: n, and the quote groups
        {u"p a\\\\\\\"b", {u"a\\\"b"}},          // 2n+1: n and a literal quote
        {u"p a\\\\b c\\", {u"a\\\\b", u"c\\"}},  // backslashes before no quote stay
        {u"p \"a\"\"b\"", {u"a\"b"}},            // a doubled quote in a group ends it
        {u"p \"a\"\"b c\"", {u"a\"b", u"c"}},
        {u"p \"\"\"\"", {u"\""}},
        {u"p \"\" x", {u"", u"x"}},  // an empty argument
        {u"p a\"b c\"d", {u"ab cd"}},
        {u"p\t a \t b ", {u"a", u"b"}},
        {u"\"p q\" r", {u"r"}},  // a quoted name ends at its closing quote
        {u"\"p q\"r s", {u"r", u"s"}},
        {u"\"p q r", {}},  // an unclosed name takes the whole line
        {u"p \\\\server\\share", {u"\\\\server\\share"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(c.line));
        EXPECT_EQ(uninstall::SplitArguments(c.line), c.arguments);
    }
}

TEST(ReadStart, ATableOfCommandLines) {
    struct Case {
        Text line;
        StartMode mode;
    };
    const Text exe = u"\"C:\\Program Files\\Tessarine\\TSUninstaller.exe\"";
    const Case cases[] = {
        {exe, StartMode::Window},
        {exe + u" ", StartMode::Window},
        {exe + u" /S", StartMode::Unattended},
        {exe + u" /s", StartMode::Unattended},
        {exe + u" /SILENT", StartMode::Unattended},
        {exe + u" /Silent", StartMode::Unattended},
        {exe + u" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART", StartMode::Unattended},
        {exe + u" /norestart /suppressmsgboxes /verysilent", StartMode::Unattended},
        {exe + u" /S /S", StartMode::Unattended},
        {exe + u" \"/S\"", StartMode::Unattended},
        {exe + u" /S\"\"", StartMode::Unattended},
        {exe + u"/S", StartMode::Unattended},
        {u"TSUninstaller.exe\t/S", StartMode::Unattended},
        // Beside the unattended switch, anything else: nothing is done.
        {exe + u" /S /bogus", StartMode::UnknownArgument},
        {exe + u" /bogus /S", StartMode::UnknownArgument},
        {exe + u" /S \"\"", StartMode::UnknownArgument},
        {exe + u" /S /D=C:\\Games", StartMode::UnknownArgument},
        {exe + u" /S /S=1", StartMode::UnknownArgument},
        {exe + u" /S -S", StartMode::UnknownArgument},
        {exe + u" /S /SILENTLY", StartMode::UnknownArgument},
        {exe + u" /remove-after-exit 1 2 /S", StartMode::UnknownArgument},
        // The name unquoted with a space: its second word is an argument.
        {u"C:\\Program Files\\Tessarine\\TSUninstaller.exe /S", StartMode::UnknownArgument},
        {u"C:\\Program Files\\Tessarine\\TSUninstaller.exe", StartMode::Window},
        // Without an unattended switch every argument is ignored.
        {exe + u" /bogus", StartMode::Window},
        {exe + u" /SUPPRESSMSGBOXES", StartMode::Window},
        {exe + u" /NORESTART /SUPPRESSMSGBOXES", StartMode::Window},
        {exe + u" \"/S /NORESTART\"", StartMode::Window},
        {exe + u" /S\\", StartMode::Window},
        {exe + u" /\xFF33", StartMode::Window},  // a full-width S
        {exe + u" /remove-after-exit 1 2", StartMode::Window},
        // " /S" inside the program's path is part of its name, quoted or not.
        {u"\"C:\\Games /S\\TSUninstaller.exe\"", StartMode::Window},
        {u"C:\\Games /S\\TSUninstaller.exe", StartMode::Window},
        {u"\"C:\\Games /S\\TSUninstaller.exe", StartMode::Window},
        {u"", StartMode::Window},
    };
    for (const Case& c : cases) {
        const auto request = uninstall::ReadStart(c.line);
        EXPECT_EQ(request.mode, c.mode) << Utf8(c.line) << ": " << ModeName(request.mode);
        EXPECT_EQ(request.log, std::nullopt) << Utf8(c.line);
    }
}

// /LOG=<file> beside the unattended switch names the log, once, by a full
// path; anything else of the kind is an unknown argument. Without the
// switch it is ignored as every argument is.
TEST(ReadStart, TheLogIsAFullPathGivenOnce) {
    const Text exe = u"\"C:\\Program Files\\Tessarine\\TSUninstaller.exe\"";
    const struct {
        Text arguments;
        StartMode mode;
        std::optional<Text> log;
    } rows[] = {
        {u" /S /LOG=\"C:\\Logs\\uninstall.log\"", StartMode::Unattended,
         u"C:\\Logs\\uninstall.log"},
        {u" /log=C:\\u.log /silent", StartMode::Unattended, u"C:\\u.log"},
        {u" /S \"/LOG=C:\\Program Files\\Logs\\u.log\"", StartMode::Unattended,
         u"C:\\Program Files\\Logs\\u.log"},
        {u" /S /LOG=d:/logs/u.log", StartMode::Unattended, u"d:/logs/u.log"},
        // A share is a full path: where it may be written is judged later.
        {u" /S /LOG=\\\\server\\logs\\u.log", StartMode::Unattended, u"\\\\server\\logs\\u.log"},
        {u" /S /LOG", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=\"\"", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=u.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=Logs\\u.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=C:u.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=\\u.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=..\\u.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=C:\\a.log /LOG=C:\\b.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG:C:\\u.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOGFILE=C:\\u.log", StartMode::UnknownArgument, std::nullopt},
        {u" /S /LOG=C:\\u.log /bogus", StartMode::UnknownArgument, std::nullopt},
        {u" /LOG=C:\\u.log", StartMode::Window, std::nullopt},
        {u" /LOG", StartMode::Window, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.arguments));
        const auto request = uninstall::ReadStart(exe + row.arguments);
        EXPECT_EQ(request.mode, row.mode) << ModeName(request.mode);
        EXPECT_EQ(request.log, row.log);
    }
}

// The copy's hand-over is read first, and only in its exact form: with
// anything after it, the line is the uninstaller's.
TEST(ReadStart, TheCopysHandOverIsReadOnlyInItsExactForm) {
    const Text handOver = u"\"C:\\Windows\\Temp\\TSU-1\\TSUninstaller.exe\" /remove-after-exit 1 2";
    EXPECT_TRUE(uninstall::ParseAfterExitCommandLine(handOver));
    EXPECT_FALSE(uninstall::ParseAfterExitCommandLine(handOver + u" /S"));
    EXPECT_EQ(uninstall::ReadStart(handOver + u" /S").mode, StartMode::UnknownArgument);
}

}  // namespace
