#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Removal.h"
#include "uninstall/Resolution.h"
#include "uninstall/Tree.h"

namespace {

using testing::ElementsAreArray;
using testing::IsEmpty;
using uninstall::OpenFor;

const Text kInstall = u"C:\\Games\\Tessarine";

class TreeTest : public testing::Test, protected fakes::Machine {
protected:
    void SetUp() override {
        files.Add(kInstall + u"\\runtime\\bin\\java.exe");
        files.Add(kInstall + u"\\runtime\\lib\\модули.jar", fakes::FileNode(0x21));  // read-only
        files.Add(kInstall + u"\\logs\\latest.log");
        files.Add(kInstall + u"\\config", fakes::FolderNode());
        files.Add(kInstall + u"\\config\\read-only folder", fakes::FileNode(0x11));
    }

    std::unique_ptr<uninstall::OpenedFile> Judged(const Text& path) {
        auto resolved =
            uninstall::Resolve(files, path, uninstall::Expect::Folder, OpenFor::Removal);
        return resolved ? std::move(resolved->handle) : nullptr;
    }

    // Every path of the volume at or below folder.
    std::vector<Text> Tree(const Text& folder) const {
        auto paths = files.Below(folder);
        if (files.Has(folder)) paths.insert(paths.begin(), folder);
        return paths;
    }
};

TEST_F(TreeTest, EverythingGoesThroughTheHandlesReadOnlyEntriesToo) {
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_THAT(Tree(kInstall), IsEmpty());
    EXPECT_TRUE(files.Has(u"C:\\Games"));
    EXPECT_TRUE(files.Has(u"C:\\Program Files\\Tessarine\\Tessarine.exe"));
}

// A junction or symbolic link inside the tree is deleted itself; where it
// points is never entered.
TEST_F(TreeTest, LinksInsideAreDeletedNeverFollowed) {
    files.AddLink(kInstall + u"\\saves", u"C:\\users\\root\\Documents");
    files.AddLink(kInstall + u"\\runtime\\system", u"C:\\windows\\system32");
    files.AddLink(kInstall + u"\\hosts", u"C:\\windows\\system32\\drivers\\etc\\hosts", false);
    files.Add(u"C:\\users\\root\\Documents\\letter.txt");
    const auto outside = files.Below(u"C:\\windows");
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_THAT(Tree(kInstall), IsEmpty());
    EXPECT_EQ(files.Below(u"C:\\windows"), outside);
    EXPECT_TRUE(files.Has(u"C:\\users\\root\\Documents\\letter.txt"));
}

// As rd /s /q: a file in use stays with the folders above it, the rest goes.
TEST_F(TreeTest, WhatCannotBeDeletedStaysWithItsFolders) {
    files.nodes[kInstall + u"\\runtime\\bin\\java.exe"].held = true;
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_THAT(Tree(kInstall),
                ElementsAreArray({kInstall, kInstall + u"\\runtime", kInstall + u"\\runtime\\bin",
                                  kInstall + u"\\runtime\\bin\\java.exe"}));
}

TEST_F(TreeTest, ADeepTreeGoesWithoutRecursion) {
    Text deep = kInstall;
    for (int i = 0; i < 400; ++i) deep += u"\\d";
    files.Add(deep + u"\\file.txt");
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_THAT(Tree(kInstall), IsEmpty());
}

// Another process renames and swaps while the tree is removed: what goes is
// exactly the tree that was judged, wherever it has been moved, and nothing
// that a link swapped in leads to.
TEST_F(TreeTest, SwapsDuringTheRemovalCostNothingOutsideTheJudgedTree) {
    const auto system = files.Below(u"C:\\windows");
    const struct {
        const char* what;
        std::function<void()> beforeRemoval;
        std::function<void(const Text&)> onOpen;
        Text judgedTreeNow;
        std::vector<Text> kept;
    } cases[] = {
        {"an ancestor swapped for a link after the judgement",
         [&] {
             files.Rename(u"C:\\Games", u"C:\\Old Games");
             files.AddLink(u"C:\\Games", u"C:\\ProgramData");
         },
         nullptr,
         u"C:\\Old Games\\Tessarine",
         {u"C:\\ProgramData\\Tessarine\\keep.dat"}},
        {"the folder itself renamed after the judgement",
         [&] { files.Rename(kInstall, u"C:\\Games\\Moved"); },
         nullptr,
         u"C:\\Games\\Moved",
         {}},
        {"a sub-folder swapped for a link during the walk",
         nullptr,
         [&](const Text& path) {
             if (path != kInstall + u"\\runtime" || files.Has(u"C:\\Games\\runtime-away")) return;
             files.Rename(kInstall + u"\\runtime", u"C:\\Games\\runtime-away");
             files.AddLink(kInstall + u"\\runtime", u"C:\\windows\\system32");
         },
         kInstall,
         {u"C:\\Games\\runtime-away\\bin\\java.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetVolume();
        SetUp();
        files.Add(u"C:\\ProgramData\\Tessarine\\keep.dat");
        auto judged = Judged(kInstall);
        ASSERT_TRUE(judged);
        if (c.beforeRemoval) c.beforeRemoval();
        files.onOpen = c.onOpen;
        uninstall::RemoveTree(files, std::move(judged));
        files.onOpen = nullptr;
        EXPECT_THAT(Tree(c.judgedTreeNow), IsEmpty());
        EXPECT_EQ(files.Below(u"C:\\windows"), system);
        for (const Text& kept : c.kept) EXPECT_TRUE(files.Has(kept)) << fakes::Utf8(kept);
    }
}

// The copy trusts the handle it inherits no more than the original trusts
// the registration: it judges the handle's path again.
TEST_F(TreeTest, TheCopyJudgesTheHandedOverFolderAgain) {
    uninstall::RemovalActions copy{shell.Of(files)};
    const struct {
        Text folder;
        OpenFor purpose;
        bool removed;
    } cases[] = {
        {kInstall, OpenFor::Removal, true},
        {u"C:\\users\\root\\AppData\\Local\\Programs\\Tessarine", OpenFor::Removal, true},
        {u"C:\\users\\root", OpenFor::Removal, false},
        {u"C:\\users\\Other\\Desktop", OpenFor::Removal, false},
        {u"C:\\windows\\system32\\drivers", OpenFor::Removal, false},
        {u"C:\\ProgramData\\Microsoft", OpenFor::Removal, false},
        {u"C:\\Games\\Link", OpenFor::Removal, false},
        {u"C:\\Games\\Tessarine\\Tessarine.exe", OpenFor::Deletion, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.folder));
        ResetVolume();
        SetUp();
        files.AddLink(u"C:\\Games\\Link", u"C:\\Program Files");
        const auto before = files.nodes.size();
        copy.FinishAfterExit(files.Open(c.folder, c.purpose), c.folder + u"\\TSUninstaller.exe",
                             false);
        EXPECT_EQ(files.Has(c.folder), !c.removed);
        if (!c.removed) {
            EXPECT_EQ(files.nodes.size(), before);
        }
    }
}

}  // namespace

namespace {

// Inside a removed tree a reparse point is judged by its tag: only name
// surrogates lead elsewhere, so only they are deleted without being entered.
// Cloud placeholders (every file and folder of a synced OneDrive folder) and
// compressed or deduplicated files are removed as plain ones.
TEST_F(TreeTest, ReparsePointsInsideAreJudgedByTheirTag) {
    files.Add(u"D:\\Library\\keep.dat");
    files.Add(u"C:\\users\\root\\Documents\\letter.txt");
    const Text inside = kInstall + u"\\inside";
    files.Add(inside + u"\\placeholder.dat", fakes::ReparseNode(fakes::kTagCloud));
    files.Add(inside + u"\\synced", fakes::ReparseNode(fakes::kTagCloudFolder, true));
    files.Add(inside + u"\\synced\\save.dat", fakes::ReparseNode(fakes::kTagCloud));
    files.Add(inside + u"\\compact.exe", fakes::ReparseNode(fakes::kTagCompressed));
    files.Add(inside + u"\\dedup.bin", fakes::ReparseNode(fakes::kTagDeduplicated));
    files.AddLink(inside + u"\\junction", u"C:\\users\\root\\Documents");
    files.AddLink(inside + u"\\symlink", u"C:\\users\\root\\Documents\\letter.txt", false,
                  fakes::kTagSymbolicLink);
    files.AddLink(inside + u"\\mount", u"D:\\", true, fakes::kTagMountPoint);
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_THAT(Tree(kInstall), IsEmpty());
    EXPECT_TRUE(files.Has(u"D:\\Library\\keep.dat"));
    EXPECT_TRUE(files.Has(u"C:\\users\\root\\Documents\\letter.txt"));
}

// A link as the removal's root (a junctioned .minecraft) goes itself.
TEST_F(TreeTest, ALinkAsTheRootIsDeletedItself) {
    files.Add(u"D:\\Minecraft\\saves\\world.dat");
    files.AddLink(u"C:\\Games\\Minecraft", u"D:\\Minecraft");
    uninstall::RemoveTree(files, Judged(u"C:\\Games\\Minecraft"));
    EXPECT_FALSE(files.Has(u"C:\\Games\\Minecraft"));
    EXPECT_TRUE(files.Has(u"D:\\Minecraft\\saves\\world.dat"));
}

// Wine's Unix links carry no reparse point, and a handle opened through one
// is its target's: its final path is the target's, its listing the target's
// entries, and a deletion through it takes the target's name. Such an entry
// is known by a final path that is not its folder's plus its own name: it is
// neither entered nor deleted, and stays with the folders above it.
TEST_F(TreeTest, LinksTheSystemDoesNotReportAreNeverEnteredNorDeleted) {
    files.Add(u"C:\\Shared\\mods\\fabric.jar");
    files.Add(u"C:\\Shared\\options.txt");
    files.Add(u"C:\\users\\root\\Documents\\letter.txt");
    files.AddUnixLink(kInstall + u"\\mods", u"C:\\Shared\\mods");
    files.AddUnixLink(kInstall + u"\\config\\options.txt", u"C:\\Shared\\options.txt");
    files.AddUnixLink(kInstall + u"\\logs\\profile-link", u"C:\\users\\root");
    // A Unix link to a sibling: its target's final path differs by name only.
    files.Add(kInstall + u"\\saves-real\\world.dat");
    files.AddUnixLink(kInstall + u"\\saves", kInstall + u"\\saves-real");
    const auto outside = files.Below(u"C:\\users");
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_TRUE(files.Has(u"C:\\Shared\\mods\\fabric.jar"));
    EXPECT_TRUE(files.Has(u"C:\\Shared\\options.txt"));
    EXPECT_EQ(files.Below(u"C:\\users"), outside);
    // The links stay, with the folders that hold them; the rest goes. The
    // sibling the link leads to is a folder of the tree and goes as one.
    EXPECT_THAT(
        Tree(kInstall),
        ElementsAreArray({kInstall, kInstall + u"\\config", kInstall + u"\\config\\options.txt",
                          kInstall + u"\\logs", kInstall + u"\\logs\\profile-link",
                          kInstall + u"\\mods", kInstall + u"\\saves"}));
    for (const Text& folder : files.listed) {
        EXPECT_FALSE(folder.starts_with(u"C:\\Shared") || folder.starts_with(u"C:\\users"))
            << fakes::Utf8(folder);
    }
}

// Entries that cannot be judged: a final path that cannot be read or lies on
// no drive letter (Wine's \\?\unix\ names), a tag that cannot be read (a
// link, so its content is never listed), one that cannot be opened. Each
// stays with its folders; its siblings go.
TEST_F(TreeTest, EntriesThatCannotBeJudgedStayAndStopNoSibling) {
    const Text inside = kInstall + u"\\inside";
    fakes::Node unreadable = fakes::FileNode();
    unreadable.reportedPath = u"";
    files.Add(inside + u"\\unreadable.dat", unreadable);
    fakes::Node unix = fakes::FolderNode();
    unix.reportedPath = u"\\\\?\\unix\\home\\player";
    files.Add(inside + u"\\home", unix);
    files.Add(inside + u"\\home\\notes.txt");
    fakes::Node untagged = fakes::ReparseNode(fakes::kTagCloudFolder, true);
    untagged.tagUnreadable = true;
    files.Add(inside + u"\\synced", untagged);
    files.Add(inside + u"\\synced\\save.dat");
    fakes::Node locked = fakes::FileNode();
    locked.openError = uninstall::kErrorAccessDenied;
    files.Add(inside + u"\\a-locked.dat", locked);
    files.Add(inside + u"\\b-plain.dat");
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_THAT(Tree(kInstall),
                ElementsAreArray({kInstall, inside, inside + u"\\a-locked.dat", inside + u"\\home",
                                  inside + u"\\home\\notes.txt", inside + u"\\synced",
                                  inside + u"\\synced\\save.dat", inside + u"\\unreadable.dat"}));
    EXPECT_THAT(files.listed, testing::Not(testing::Contains(inside + u"\\home")));
    EXPECT_THAT(files.listed, testing::Not(testing::Contains(inside + u"\\synced")));
}

// Links that the system reports are deleted themselves, and never listed.
TEST_F(TreeTest, NoLinkIsEverListed) {
    files.AddLink(kInstall + u"\\saves", u"C:\\users\\root\\Documents");
    files.AddLink(kInstall + u"\\mount", u"D:\\", true, fakes::kTagMountPoint);
    files.Add(u"D:\\keep.dat");
    uninstall::RemoveTree(files, Judged(kInstall));
    EXPECT_THAT(Tree(kInstall), IsEmpty());
    for (const Text& folder : files.listed) {
        EXPECT_TRUE(folder.starts_with(kInstall)) << fakes::Utf8(folder);
        EXPECT_NE(folder, kInstall + u"\\saves");
        EXPECT_NE(folder, kInstall + u"\\mount");
    }
}

}  // namespace
