#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Removal.h"

namespace {

using testing::ElementsAreArray;
using uninstall::KnownFolder;

const std::string kCmd = "execute C:\\windows\\system32\\cmd.exe /d /v:off /c rd ";
const std::string kGameData = kCmd + "\"C:\\users\\root\\AppData\\Roaming\\.minecraft\" /s /q";
const std::string kShortcut = "delete file C:\\users\\root\\Desktop\\Tessarine.lnk";

class RemovalActionsTest : public testing::Test {
protected:
    fakes::Log log;
    fakes::FakeFileSystem files{log};
    fakes::FakeShell shell{log};
    uninstall::RemovalActions actions{files, shell};
};

TEST_F(RemovalActionsTest, InstallFolderIsHandedOverOnlyWhenSafe) {
    struct Case {
        Text location;
        std::optional<std::string> removed;  // the path handed to rd, if any
    };
    const Case cases[] = {
        {u"C:\\Games\\Tessarine", "C:\\Games\\Tessarine"},
        {u"C:\\Games\\Tessarine\\", "C:\\Games\\Tessarine"},
        {u"C:\\Games\\Old\\..\\Tessarine", "C:\\Games\\Tessarine"},
        {u"C:\\users\\root\\AppData\\Local\\Programs\\Tessarine",
         "C:\\users\\root\\AppData\\Local\\Programs\\Tessarine"},
        {u"C:\\Games\\Tessarine & Co (1)!", "C:\\Games\\Tessarine & Co (1)!"},
        {u"", std::nullopt},
        {u"C:\\Games\\\"Tessarine\"", std::nullopt},
        {u"C:\\Games\\%USERNAME%", std::nullopt},
        {u"C:\\", std::nullopt},
        {u"C:\\users\\root", std::nullopt},
        {u"C:\\users\\root\\AppData\\Roaming\\..\\..", std::nullopt},
        {u"C:\\Games\\..\\..\\..", std::nullopt},
        {u"C:\\windows\\system32\\..", std::nullopt},
        // relative: they would resolve against the current directory or drive
        {u"..", std::nullopt},
        {u".", std::nullopt},
        {u"C:", std::nullopt},
        {u"Tessarine\\..", std::nullopt},
        {u"\\Games", std::nullopt},
        {u"C:..\\Games", std::nullopt},
        {u"Games\\Tessarine", std::nullopt},
        {u"\\\\?\\unix\\", std::nullopt},
        {u"\\\\?\\C:\\Games\\Tessarine", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.location));
        log.clear();
        files.files[u"C:\\users\\root\\Desktop\\Tessarine.lnk"] = {};
        actions.FinalCleanup(7, c.location);
        fakes::Log expected{kGameData};
        if (c.removed) expected.push_back(kCmd + "\"" + *c.removed + "\" /s /q");
        expected.push_back(kShortcut);
        EXPECT_THAT(log, ElementsAreArray(expected));
        EXPECT_TRUE(files.files.empty());
    }
}

TEST_F(RemovalActionsTest, FailedFolderLookupsSkipOnlyWhatNeedsThem) {
    shell.folders.erase(KnownFolder::RoamingAppData);
    actions.FinalCleanup(7, u"C:\\Games\\Tessarine");
    EXPECT_THAT(log, ElementsAreArray({kCmd + "\"C:\\Games\\Tessarine\" /s /q", kShortcut}));

    log.clear();
    shell.folders = {{KnownFolder::RoamingAppData, u"C:\\users\\root\\AppData\\Roaming"}};
    actions.FinalCleanup(7, u"C:\\Games\\Tessarine");
    EXPECT_THAT(log, ElementsAreArray({kGameData, kCmd + "\"C:\\Games\\Tessarine\" /s /q"}));
}

TEST_F(RemovalActionsTest, MissingShortcutIsNotAnError) {
    actions.FinalCleanup(7, u"");
    EXPECT_THAT(log, ElementsAreArray({kGameData, kShortcut}));
}

TEST_F(RemovalActionsTest, EveryClickOnTheLinkOpensThePage) {
    actions.OpenCommunityPage(9);
    actions.OpenCommunityPage(9);
    const uninstall::ShellRequest page{9,   u"open", uninstall::kCommunityAddress,
                                       u"", u"",     uninstall::kShowDefault};
    EXPECT_THAT(shell.requests, ElementsAreArray({page, page}));
    EXPECT_EQ(uninstall::kCommunityAddress, u"https://" + uninstall::kCommunityShortAddress);
}

}  // namespace
