#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Removal.h"

namespace {

using testing::ElementsAreArray;
using uninstall::KnownFolder;

const std::string kCmd = "start C:\\windows\\system32\\cmd.exe /d /v:off /c rd ";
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

TEST_F(RemovalActionsTest, FolderRemovalsNeverGoThroughTheShell) {
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated ? "elevated" : "not elevated");
        shell.elevated = elevated;
        shell.started.clear();
        actions.FinalCleanup(7, u"C:\\Games\\Tessarine");
        EXPECT_TRUE(shell.requests.empty());
        const uninstall::ProcessRequest expected[] = {
            {u"C:\\windows\\system32\\cmd.exe",
             u"/d /v:off /c rd \"C:\\users\\root\\AppData\\Roaming\\.minecraft\" /s /q",
             u"C:\\windows\\system32", uninstall::kShowMinNoActive},
            {u"C:\\windows\\system32\\cmd.exe", u"/d /v:off /c rd \"C:\\Games\\Tessarine\" /s /q",
             u"C:\\windows\\system32", uninstall::kShowMinNoActive},
        };
        EXPECT_THAT(shell.started, ElementsAreArray(expected));
    }
}

TEST_F(RemovalActionsTest, EveryClickOnTheLinkOpensThePageWithoutTheElevatedToken) {
    const std::string desktop = "desktop open https://vk.com/tessarine";
    const std::string explorer = "start C:\\windows\\explorer.exe \"https://vk.com/tessarine\"";
    const std::string shellOpen = "shell open https://vk.com/tessarine";
    const struct {
        const char* what;
        bool elevated;
        bool desktopAnswers;
        fakes::Log once;
    } cases[] = {
        {"elevated: the desktop shell opens it", true, true, {desktop}},
        {"elevated, no desktop shell: its program", true, false, {desktop, explorer}},
        {"not elevated: the shell, with our own token", false, false, {shellOpen}},
        {"not elevated, the desktop shell not asked", false, true, {shellOpen}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        shell.requests.clear();
        shell.elevated = c.elevated;
        shell.desktopAnswers = c.desktopAnswers;
        actions.OpenCommunityPage(9);
        actions.OpenCommunityPage(9);
        fakes::Log twice = c.once;
        twice.insert(twice.end(), c.once.begin(), c.once.end());
        EXPECT_THAT(log, ElementsAreArray(twice));
        if (c.elevated) {
            EXPECT_TRUE(shell.requests.empty()) << "the elevated token reached the shell";
        } else {
            const uninstall::ShellRequest page{9,   u"open", uninstall::kCommunityAddress,
                                               u"", u"",     uninstall::kShowDefault};
            EXPECT_THAT(shell.requests, ElementsAreArray({page, page}));
        }
    }
    EXPECT_EQ(uninstall::kCommunityAddress, u"https://" + uninstall::kCommunityShortAddress);
}

}  // namespace
