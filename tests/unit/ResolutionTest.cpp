#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Resolution.h"

namespace {

using uninstall::Expect;
using uninstall::OpenFor;
using uninstall::Resolve;

TEST(Resolution, OnlyLocalDrivePathsAreTaken) {
    for (const char16_t* path :
         {u"C:\\Games", u"c:/games", u"C:\\Игры\\Tessarine & (1)", u"D:\\x"}) {
        EXPECT_TRUE(uninstall::IsLocalDrivePath(path)) << fakes::Utf8(path);
    }
    for (const char16_t* path : {
             u"",
             u"C:",
             u"C:Games",
             u"Games",
             u"\\Games",
             u"1:\\x",
             u"\\\\server\\share\\Tessarine",
             u"\\\\localhost\\C$\\Windows",
             u"//localhost/c$/windows",
             u"\\\\?\\C:\\Games",
             u"\\\\.\\C:\\Games",
             u"\\??\\C:\\Games",
             u"C:\\Games\\Tessarine::$INDEX_ALLOCATION",
             u"C:\\Games\\Tessarine.exe:stream",
             u"C:\\Games\\Tess\narine",
         }) {
        EXPECT_FALSE(uninstall::IsLocalDrivePath(path)) << fakes::Utf8(path);
    }
}

TEST(Resolution, FinalPathsAreTakenInDriveLetterFormOnly) {
    EXPECT_EQ(uninstall::DriveLetterForm(u"\\\\?\\C:\\Program Files"), u"C:\\Program Files");
    EXPECT_EQ(uninstall::DriveLetterForm(u"\\\\?\\C:\\"), u"C:\\");
    EXPECT_EQ(uninstall::DriveLetterForm(u"C:\\Games"), u"C:\\Games");
    for (const char16_t* path : {u"\\\\?\\UNC\\server\\share\\x",
                                 u"\\\\?\\Volume{0b1d2c3e-0000-0000-0000-100000000000}\\x",
                                 u"\\Device\\HarddiskVolume2\\x", u"\\\\?\\C:x", u""}) {
        EXPECT_EQ(uninstall::DriveLetterForm(path), std::nullopt) << fakes::Utf8(path);
    }
}

class ResolutionTest : public testing::Test {
protected:
    void SetUp() override { fakes::AddMachine(files); }

    uninstall::Resolved Folder(const Text& path) {
        return Resolve(files, path, Expect::Folder, OpenFor::Inspection);
    }

    fakes::Log log;
    fakes::FakeFileSystem files{log};
};

TEST_F(ResolutionTest, ShortNamesOddCaseAndDotsGiveTheLongPath) {
    const struct {
        Text path;
        Text final;
    } cases[] = {
        {u"C:\\PROGRA~1\\Tessarine", u"C:\\Program Files\\Tessarine"},
        {u"c:\\program files\\TESSARINE\\", u"C:\\Program Files\\Tessarine"},
        {u"C:/Games/Old/../Tessarine/.", u"C:\\Games\\Tessarine"},
        {u"C:\\users\\root\\DOCUME~1", u"C:\\users\\root\\Documents"},
        {u"C:\\PROGRA~2.", u"C:\\ProgramData"},
    };
    for (const auto& c : cases) {
        const auto resolved = Folder(c.path);
        ASSERT_TRUE(resolved) << fakes::Utf8(c.path);
        EXPECT_EQ(resolved.path, c.final);
        EXPECT_FALSE(resolved.refused);
    }
}

TEST_F(ResolutionTest, AReparsePointAnywhereInThePathIsRefused) {
    files.AddLink(u"C:\\users\\root\\j", u"C:\\Program Files");
    files.AddLink(u"C:\\Games\\Tessarine\\saves", u"C:\\users\\Other");
    files.AddLink(u"C:\\Games\\Tessarine\\run.exe", u"C:\\windows\\system32\\kernel32.dll", false);
    for (const Text& path : {
             Text(u"C:\\users\\root\\j"),
             Text(u"C:\\users\\root\\j\\OtherApp"),
             Text(u"C:\\users\\root\\j\\OtherApp\\"),
             Text(u"C:\\users\\All Users"),
             Text(u"C:\\users\\All Users\\Microsoft"),
             Text(u"C:\\Games\\Tessarine\\saves"),
         }) {
        const auto resolved = Folder(path);
        EXPECT_FALSE(resolved) << fakes::Utf8(path);
        EXPECT_TRUE(resolved.refused) << fakes::Utf8(path);
    }
    const auto link =
        Resolve(files, u"C:\\Games\\Tessarine\\run.exe", Expect::File, OpenFor::Deletion);
    EXPECT_TRUE(link.refused);
}

TEST_F(ResolutionTest, TheLastComponentMustBeOfTheExpectedKind) {
    EXPECT_TRUE(Resolve(files, u"C:\\Games\\Tessarine", Expect::File, OpenFor::Deletion).refused);
    EXPECT_TRUE(Folder(u"C:\\Games\\Tessarine\\Tessarine.exe").refused);
    EXPECT_TRUE(Folder(u"C:\\Games\\Tessarine\\Tessarine.exe\\x").refused);
    EXPECT_TRUE(Folder(u"C:\\").refused);
    EXPECT_TRUE(Folder(u"C:\\Games\\..\\..").refused);
}

TEST_F(ResolutionTest, WhatIsNotThereKeepsItsErrorAndIsNoRefusal) {
    const auto missing =
        Resolve(files, u"C:\\Games\\Tessarine\\Gone.exe", Expect::File, OpenFor::Deletion);
    EXPECT_FALSE(missing.refused);
    EXPECT_EQ(missing.error, uninstall::kErrorFileNotFound);
    // Components are opened one by one: a missing folder on the way is itself missing.
    const auto noFolder = Folder(u"C:\\Games\\Nothing\\Tessarine");
    EXPECT_FALSE(noFolder.refused);
    EXPECT_EQ(noFolder.error, uninstall::kErrorFileNotFound);
}

// A component swapped for a link after it was checked: the final path of the
// next one no longer lies inside it.
TEST_F(ResolutionTest, AComponentSwappedForALinkAfterItsCheckIsRefused) {
    files.AddFolder(u"C:\\users\\root\\Games\\OtherApp");
    files.onOpen = [this](const Text& path) {
        if (path != u"C:\\users\\root\\Games\\OtherApp") return;
        for (auto it = files.nodes.begin(); it != files.nodes.end();) {
            it = it->first.rfind(u"C:\\users\\root\\Games", 0) == 0 ? files.nodes.erase(it)
                                                                    : std::next(it);
        }
        files.AddLink(u"C:\\users\\root\\Games", u"C:\\Program Files");
    };
    const auto resolved = Folder(u"C:\\users\\root\\Games\\OtherApp");
    EXPECT_FALSE(resolved);
    EXPECT_TRUE(resolved.refused);
}

// Only the last component is opened for the purpose asked: nothing above it
// is ever opened for deletion.
TEST_F(ResolutionTest, ComponentsAreOpenedInOrderAndOnlyTheLastForDeletion) {
    std::vector<Text> opened;
    files.onOpen = [&](const Text& path) { opened.push_back(path); };
    auto resolved =
        Resolve(files, u"C:\\Games\\Tessarine\\Tessarine.exe", Expect::File, OpenFor::Deletion);
    ASSERT_TRUE(resolved);
    EXPECT_THAT(opened, testing::ElementsAre(u"C:\\", u"C:\\Games", u"C:\\Games\\Tessarine",
                                             u"C:\\Games\\Tessarine\\Tessarine.exe"));
    EXPECT_THAT(files.purposes, testing::ElementsAre(OpenFor::Inspection, OpenFor::Inspection,
                                                     OpenFor::Inspection, OpenFor::Deletion));
}

}  // namespace
