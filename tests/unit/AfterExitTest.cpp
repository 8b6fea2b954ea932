#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/AfterExit.h"
#include "uninstall/Removal.h"

namespace {

using testing::ElementsAreArray;
using uninstall::AfterExitRequest;

const Text kCopy = u"\"C:\\users\\me\\AppData\\Local\\Temp\\TSU-1\\TSUninstaller.exe\"";

class FakeAfterExit : public uninstall::AfterExit {
public:
    explicit FakeAfterExit(fakes::Log& log) : log_(log) {}

    std::optional<Text> OwnImage() override { return image; }
    bool HandOver(const Text& folder) override {
        log_.push_back("hand over " + fakes::Utf8(folder) + (starts ? "" : " (fails)"));
        return starts;
    }

    std::optional<Text> image = u"C:\\Games\\Tessarine\\TSUninstaller.exe";
    bool starts = true;

private:
    fakes::Log& log_;
};

TEST(AfterExitCommandLine, WhatTheOriginalWritesTheCopyReads) {
    const AfterExitRequest requests[] = {
        {0x1C, u"C:\\Games\\Tessarine"},
        {4294967295u, u"C:\\Игры\\Tessarine & Co (1)!^"},
        {1, u"C:\\users\\me\\Games\\Tessarine"},
    };
    for (const AfterExitRequest& request : requests) {
        const Text line = kCopy + u" " + uninstall::AfterExitArguments(request);
        SCOPED_TRACE(fakes::Utf8(line));
        EXPECT_EQ(uninstall::ParseAfterExitCommandLine(line), request);
    }
    EXPECT_EQ(uninstall::AfterExitArguments({28, u"C:\\Games\\Tessarine"}),
              u"/remove-after-exit 28 \"C:\\Games\\Tessarine\"");
}

TEST(AfterExitCommandLine, AnythingElseIsNoRequest) {
    const Text arguments[] = {
        u"",
        u" ",
        u"/remove-after-exit",
        u"/remove-after-exit 28",
        u"/remove-after-exit 28 C:\\Games\\Tessarine",
        u"/remove-after-exit 28 \"C:\\Games\\Tessarine",
        u"/remove-after-exit 28 \"C:\\Games\\Tessarine\" ",
        u"/remove-after-exit 28 \"C:\\Games\\Tessarine\" /s",
        u"/remove-after-exit 28 \"C:\\Games\\Tessarine\"\"\"",
        u"/remove-after-exit  28 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 28  \"C:\\Games\\Tessarine\"",
        u"/REMOVE-AFTER-EXIT 28 \"C:\\Games\\Tessarine\"",
        u"-remove-after-exit 28 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 0 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 028 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit -28 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 0x1C \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 4294967296 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 99999999999 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 28 \"\"",
        u"/remove-after-exit 28 \"C:\\Games\\%TEMP%\"",
        u"/remove-after-exit 28 \"Tessarine\"",
        u"/remove-after-exit 28 \"..\\Tessarine\"",
        u"/remove-after-exit 28 \"C:Tessarine\"",
        u"/remove-after-exit 28 \"\\Games\\Tessarine\"",
        u"/remove-after-exit 28 \"\\\\server\\share\\Tessarine\"",
        u"/remove-after-exit 28 \"\\\\?\\C:\\Games\\Tessarine\"",
        u"/remove-after-exit 28 \"C:\\Games\\Tessarine::$INDEX_ALLOCATION\"",
    };
    for (const Text& rest : arguments) {
        SCOPED_TRACE(fakes::Utf8(rest));
        EXPECT_EQ(uninstall::ParseAfterExitCommandLine(kCopy + u" " + rest), std::nullopt);
    }
    // The program's own name must stand first, quoted, as the process start writes it.
    const Text valid = u"/remove-after-exit 28 \"C:\\Games\\Tessarine\"";
    for (const Text& program : {Text(u"TSUninstaller.exe"), Text(u"\"TSUninstaller.exe"),
                                Text(u"\"\""), Text(u" \"TSUninstaller.exe\"")}) {
        SCOPED_TRACE(fakes::Utf8(program));
        EXPECT_EQ(uninstall::ParseAfterExitCommandLine(program + u" " + valid), std::nullopt);
    }
    EXPECT_EQ(uninstall::ParseAfterExitCommandLine(valid), std::nullopt);
}

TEST(LiesInside, OnlyBelowTheFolderOnAComponentBoundary) {
    fakes::Log log;
    fakes::FakeFileSystem files(log);
    const auto same = [&](const Text& a, const Text& b) { return files.SameName(a, b); };
    struct Case {
        Text path;
        Text folder;
        bool inside;
    };
    const Case cases[] = {
        {u"C:\\Games\\Tessarine\\TSUninstaller.exe", u"C:\\Games\\Tessarine", true},
        {u"C:\\Games\\Tessarine\\bin\\x\\TSUninstaller.exe", u"C:\\Games\\Tessarine", true},
        {u"c:\\games\\TESSARINE\\TSUninstaller.exe", u"C:\\Games\\Tessarine", true},
        {u"C:\\TSUninstaller.exe", u"C:\\", true},
        {u"C:\\Games\\Tessarine", u"C:\\Games\\Tessarine", false},
        {u"C:\\Games\\Tessarine\\", u"C:\\Games\\Tessarine", false},
        {u"C:\\Games\\Tessarine2\\TSUninstaller.exe", u"C:\\Games\\Tessarine", false},
        {u"C:\\Games\\Tessarine.exe", u"C:\\Games\\Tessarine", false},
        {u"C:\\Games\\TSUninstaller.exe", u"C:\\Games\\Tessarine", false},
        {u"D:\\Games\\Tessarine\\TSUninstaller.exe", u"C:\\Games\\Tessarine", false},
        {u"C:\\Games\\Tessarine\\TSUninstaller.exe", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.path) + " in " + fakes::Utf8(c.folder));
        EXPECT_EQ(uninstall::LiesInside(c.path, c.folder, same), c.inside);
    }
}

TEST(PrivateFolderAccess, ProtectedListOfSystemAdministratorsAndTheGivenUser) {
    EXPECT_EQ(uninstall::PrivateFolderAccess(u""), u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
    EXPECT_EQ(uninstall::PrivateFolderAccess(u"S-1-5-21-7-8-9-1001"),
              u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;S-1-5-21-7-8-9-1001)");
    // Anything but a SID could add entries of its own.
    for (const Text& sid : {Text(u"WD"), Text(u"S-1-1-0)(A;;FA;;;WD"), Text(u"S-"), Text(u"S-1-5-"),
                            Text(u"S-1--5"), Text(u"s-1-5-18"), Text(u"S-1-5-21 ")}) {
        SCOPED_TRACE(fakes::Utf8(sid));
        EXPECT_EQ(uninstall::PrivateFolderAccess(sid), u"");
    }
}

const std::string kCmd = "start C:\\windows\\system32\\cmd.exe /d /v:off /c rd ";
const std::string kGameData = kCmd + "\"C:\\users\\root\\AppData\\Roaming\\.minecraft\" /s /q";
const std::string kShortcut = "delete file C:\\users\\root\\Desktop\\Tessarine.lnk";

class HandOverTest : public testing::Test {
protected:
    void SetUp() override {
        fakes::AddMachine(files);
        files.AddFolder(u"C:\\Games\\Tessarine2");
        files.AddLink(u"C:\\Games\\Shortcut", u"C:\\Games\\Tessarine");
        machine = files.nodes;
    }

    fakes::Log CleanUp(const Text& location) {
        files.nodes = machine;
        log.clear();
        actions.FinalCleanup(7, location);
        return log;
    }

    fakes::Log log;
    fakes::FakeFileSystem files{log};
    fakes::FakeShell shell{log};
    FakeAfterExit afterExit{log};
    uninstall::RemovalActions actions{files, shell, &afterExit};
    std::map<Text, fakes::Node> machine;
};

// The folder as the guard judged it, resolved, goes to the copy when the
// program's own image lies inside it; every other folder as before.
TEST_F(HandOverTest, OnlyTheFolderThatHoldsTheImageGoesToTheCopy) {
    struct Case {
        std::optional<Text> image;
        Text location;
        std::vector<std::string> expected;
    };
    const std::string install = kCmd + "\"C:\\Games\\Tessarine\" /s /q";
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
        EXPECT_THAT(CleanUp(c.location), ElementsAreArray(c.expected));
    }
}

TEST_F(HandOverTest, ACopyThatCannotStartLeavesTheRemovalAsBefore) {
    afterExit.starts = false;
    const fakes::Log expected{kGameData, "hand over C:\\Games\\Tessarine (fails)",
                              kCmd + "\"C:\\Games\\Tessarine\" /s /q", kShortcut};
    EXPECT_THAT(CleanUp(u"C:\\Games\\Tessarine"), ElementsAreArray(expected));
}

}  // namespace
