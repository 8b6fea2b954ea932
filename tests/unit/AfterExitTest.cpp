#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/AfterExit.h"

namespace {

using testing::ElementsAreArray;
using uninstall::AfterExitRequest;

const Text kCopy = u"\"C:\\users\\me\\AppData\\Local\\Temp\\TSU-1\\TSUninstaller.exe\"";

// The copy receives two inherited handles, never a path.
TEST(AfterExitCommandLine, WhatTheOriginalWritesTheCopyReads) {
    const AfterExitRequest requests[] = {
        {0x1C, 0x20},
        {4294967295u, 1},
        {1, 4294967294u},
    };
    for (const AfterExitRequest& request : requests) {
        const Text line = kCopy + u" " + uninstall::AfterExitArguments(request);
        SCOPED_TRACE(fakes::Utf8(line));
        EXPECT_EQ(uninstall::ParseAfterExitCommandLine(line), request);
    }
    EXPECT_EQ(uninstall::AfterExitArguments({28, 36}), u"/remove-after-exit 28 36");
}

TEST(AfterExitCommandLine, AnythingElseIsNoRequest) {
    const Text arguments[] = {
        u"",
        u" ",
        u"/remove-after-exit",
        u"/remove-after-exit 28",
        u"/remove-after-exit 28 ",
        u"/remove-after-exit 28 36 ",
        u"/remove-after-exit 28 36 40",
        u"/remove-after-exit  28 36",
        u"/remove-after-exit 28  36",
        u"/REMOVE-AFTER-EXIT 28 36",
        u"-remove-after-exit 28 36",
        u"/remove-after-exit 0 36",
        u"/remove-after-exit 28 0",
        u"/remove-after-exit 28 28",
        u"/remove-after-exit 028 36",
        u"/remove-after-exit -28 36",
        u"/remove-after-exit 0x1C 36",
        u"/remove-after-exit 4294967296 36",
        u"/remove-after-exit 28 99999999999",
        u"/remove-after-exit 28 \"C:\\Games\\Tessarine\"",
        u"/remove-after-exit 28 C:\\Games\\Tessarine",
    };
    for (const Text& rest : arguments) {
        SCOPED_TRACE(fakes::Utf8(rest));
        EXPECT_EQ(uninstall::ParseAfterExitCommandLine(kCopy + u" " + rest), std::nullopt);
    }
    // The program's own name must stand first, quoted, as the process start writes it.
    const Text valid = u"/remove-after-exit 28 36";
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

}  // namespace
