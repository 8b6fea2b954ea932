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
        EXPECT_EQ(resolved->path, c.final);
        EXPECT_FALSE(uninstall::Refused(resolved));
    }
}

// Links above the last component are followed, and what is resolved is where
// they lead; a link as the last component is the link itself.
TEST_F(ResolutionTest, LinksAboveAreFollowedAndALinkAtTheEndIsItself) {
    files.AddLink(u"C:\\users\\root\\j", u"C:\\Program Files");
    files.AddLink(u"C:\\Games\\Tessarine\\saves", u"C:\\users\\Other");
    files.AddLink(u"C:\\Games\\chain", u"C:\\users\\root\\j");
    const struct {
        Text path;
        Text resolved;
        bool link;
        Text followed;  // by ResolveFollowing
    } cases[] = {
        {u"C:\\users\\root\\j", u"C:\\users\\root\\j", true, u"C:\\Program Files"},
        {u"C:\\users\\root\\j\\OtherApp", u"C:\\Program Files\\OtherApp", false,
         u"C:\\Program Files\\OtherApp"},
        {u"c:\\USERS\\root\\J\\otherapp\\", u"C:\\Program Files\\OtherApp", false,
         u"C:\\Program Files\\OtherApp"},
        {u"C:\\Games\\chain\\Tessarine", u"C:\\Program Files\\Tessarine", false,
         u"C:\\Program Files\\Tessarine"},
        {u"C:\\Games\\chain", u"C:\\Games\\chain", true, u"C:\\Program Files"},
        {u"C:\\users\\All Users", u"C:\\users\\All Users", true, u"C:\\ProgramData"},
        {u"C:\\users\\All Users\\Microsoft", u"C:\\ProgramData\\Microsoft", false,
         u"C:\\ProgramData\\Microsoft"},
        {u"C:\\Games\\Tessarine\\saves", u"C:\\Games\\Tessarine\\saves", true, u"C:\\users\\Other"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.path));
        const auto resolved = Folder(c.path);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->path, c.resolved);
        EXPECT_EQ(resolved->link, c.link);
        const auto followed =
            uninstall::ResolveFollowing(files, c.path, Expect::Folder, OpenFor::Inspection);
        ASSERT_TRUE(followed);
        EXPECT_EQ(followed->path, c.followed);
        EXPECT_FALSE(followed->link);
    }
}

// The last component opened as itself: deleting a file link through its
// handle deletes the link, never its target.
TEST_F(ResolutionTest, AFileLinkIsOpenedAsItself) {
    files.AddLink(u"C:\\Games\\Tessarine\\run.exe", u"C:\\windows\\system32\\kernel32.dll", false);
    auto link = Resolve(files, u"C:\\Games\\Tessarine\\run.exe", Expect::File, OpenFor::Deletion);
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->link);
    EXPECT_EQ(link->path, u"C:\\Games\\Tessarine\\run.exe");
    EXPECT_TRUE(link->handle->Delete());
    link->handle.reset();
    EXPECT_FALSE(files.Has(u"C:\\Games\\Tessarine\\run.exe"));
    EXPECT_TRUE(files.Has(u"C:\\windows\\system32\\kernel32.dll"));
}

// Reparse points by their tag (Windows: IsReparseTagNameSurrogate): only
// junctions, symbolic links and mount points stand for another name. Wine has
// none of these, so the fake models each with its documented tag.
TEST_F(ResolutionTest, ReparsePointsAreJudgedByTheirTag) {
    using fakes::ReparseNode;
    const Text oneDrive = u"C:\\users\\root\\OneDrive";
    files.Add(oneDrive, ReparseNode(fakes::kTagCloudFolder, true));
    files.Add(oneDrive + u"\\Desktop", ReparseNode(fakes::kTagCloudFolder, true));
    files.Add(oneDrive + u"\\Desktop\\Tessarine.lnk", ReparseNode(fakes::kTagCloud));
    files.Add(u"C:\\Games\\Cloud\\Tessarine.exe", ReparseNode(fakes::kTagCloud));
    files.Add(u"C:\\Games\\Packed\\Tessarine.exe", ReparseNode(fakes::kTagCompressed));
    files.Add(u"C:\\Games\\Dedup\\Tessarine.exe", ReparseNode(fakes::kTagDeduplicated));
    files.Add(u"D:\\Games\\Tessarine\\Tessarine.exe");
    files.AddLink(u"C:\\Junction", u"D:\\Games");
    files.AddLink(u"C:\\FolderSymlink", u"D:\\Games", true, fakes::kTagSymbolicLink);
    files.AddLink(u"C:\\Games\\FileSymlink.exe", u"D:\\Games\\Tessarine\\Tessarine.exe", false);
    files.AddLink(u"C:\\Mount\\Data", u"D:\\", true, fakes::kTagMountPoint);
    const struct {
        const char* what;
        Text path;
        Expect expect;
        Text resolved;
        bool link;
    } cases[] = {
        // the last component
        {"cloud placeholder file", u"C:\\Games\\Cloud\\Tessarine.exe", Expect::File,
         u"C:\\Games\\Cloud\\Tessarine.exe", false},
        {"cloud placeholder folder", oneDrive + u"\\Desktop", Expect::Folder,
         oneDrive + u"\\Desktop", false},
        {"compressed file", u"C:\\Games\\Packed\\Tessarine.exe", Expect::File,
         u"C:\\Games\\Packed\\Tessarine.exe", false},
        {"deduplicated file", u"C:\\Games\\Dedup\\Tessarine.exe", Expect::File,
         u"C:\\Games\\Dedup\\Tessarine.exe", false},
        {"junction", u"C:\\Junction", Expect::Folder, u"C:\\Junction", true},
        {"symbolic link to a folder", u"C:\\FolderSymlink", Expect::Folder, u"C:\\FolderSymlink",
         true},
        {"symbolic link to a file", u"C:\\Games\\FileSymlink.exe", Expect::File,
         u"C:\\Games\\FileSymlink.exe", true},
        {"mount point", u"C:\\Mount\\Data", Expect::Folder, u"C:\\Mount\\Data", true},
        // an ancestor
        {"cloud placeholder folders above", oneDrive + u"\\Desktop\\Tessarine.lnk", Expect::File,
         oneDrive + u"\\Desktop\\Tessarine.lnk", false},
        {"junction above", u"C:\\Junction\\Tessarine\\Tessarine.exe", Expect::File,
         u"D:\\Games\\Tessarine\\Tessarine.exe", false},
        {"symbolic link above", u"C:\\FolderSymlink\\Tessarine", Expect::Folder,
         u"D:\\Games\\Tessarine", false},
        {"mount point above", u"C:\\Mount\\Data\\Games\\Tessarine", Expect::Folder,
         u"D:\\Games\\Tessarine", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto resolved = Resolve(files, c.path, c.expect, OpenFor::Inspection);
        ASSERT_TRUE(resolved) << "refused " << uninstall::Refused(resolved) << ", error "
                              << resolved.error().Code();
        EXPECT_EQ(resolved->path, c.resolved);
        EXPECT_EQ(resolved->link, c.link);
    }
}

TEST_F(ResolutionTest, TheLastComponentMustBeOfTheExpectedKind) {
    EXPECT_TRUE(uninstall::Refused(
        Resolve(files, u"C:\\Games\\Tessarine", Expect::File, OpenFor::Deletion)));
    EXPECT_TRUE(uninstall::Refused(Folder(u"C:\\Games\\Tessarine\\Tessarine.exe")));
    EXPECT_TRUE(uninstall::Refused(Folder(u"C:\\Games\\Tessarine\\Tessarine.exe\\x")));
    EXPECT_TRUE(uninstall::Refused(Folder(u"C:\\")));
    EXPECT_TRUE(uninstall::Refused(Folder(u"C:\\Games\\..\\..")));
}

TEST_F(ResolutionTest, WhatIsNotThereKeepsItsErrorAndIsNoRefusal) {
    const auto missing =
        Resolve(files, u"C:\\Games\\Tessarine\\Gone.exe", Expect::File, OpenFor::Deletion);
    EXPECT_FALSE(uninstall::Refused(missing));
    EXPECT_EQ(missing.error().Code(), uninstall::kErrorFileNotFound);
    // Components are opened one by one: a missing folder on the way is itself missing.
    const auto noFolder = Folder(u"C:\\Games\\Nothing\\Tessarine");
    EXPECT_FALSE(uninstall::Refused(noFolder));
    EXPECT_EQ(noFolder.error().Code(), uninstall::kErrorFileNotFound);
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
    EXPECT_TRUE(uninstall::Refused(resolved));
}

// A folder swapped for a link between the open that follows links and the
// walk that does not: the walk meets the link and refuses.
TEST_F(ResolutionTest, AFolderSwappedForALinkBeforeTheWalkIsRefused) {
    int opens = 0;
    files.onOpen = [&](const Text& path) {
        if (++opens != 3) return;  // after the open that follows links, and the listing
        ASSERT_EQ(path, u"C:\\");
        for (auto it = files.nodes.begin(); it != files.nodes.end();) {
            it = it->first.rfind(u"C:\\Games", 0) == 0 ? files.nodes.erase(it) : std::next(it);
        }
        files.AddFolder(u"C:\\Program Files\\Tessarine");
        files.AddLink(u"C:\\Games", u"C:\\Program Files");
    };
    const auto resolved = Folder(u"C:\\Games\\Tessarine");
    EXPECT_FALSE(resolved);
    EXPECT_TRUE(uninstall::Refused(resolved));
}

// Only the last component is opened for the purpose asked: nothing above it
// is ever opened for deletion.
TEST_F(ResolutionTest, ComponentsAreOpenedInOrderAndOnlyTheLastForDeletion) {
    std::vector<Text> opened;
    files.onOpen = [&](const Text& path) { opened.push_back(path); };
    auto resolved =
        Resolve(files, u"C:\\Games\\Tessarine\\Tessarine.exe", Expect::File, OpenFor::Deletion);
    ASSERT_TRUE(resolved);
    // The folder that holds it, links followed, then listed for the long
    // name; then each component from the root.
    EXPECT_THAT(opened, testing::ElementsAre(u"C:\\Games\\Tessarine", u"C:\\Games\\Tessarine",
                                             u"C:\\", u"C:\\Games", u"C:\\Games\\Tessarine",
                                             u"C:\\Games\\Tessarine\\Tessarine.exe"));
    EXPECT_THAT(files.purposes,
                testing::ElementsAre(OpenFor::Listing, OpenFor::Inspection, OpenFor::Inspection,
                                     OpenFor::Inspection, OpenFor::Deletion));
}

// Windows marks its own folders at a root hidden and system, every NTFS
// root too (the fake's roots are): the folder and all inside it are refused,
// but a root itself and a folder that is hidden alone (as Wine shows a name
// beginning with a dot) are not.
TEST_F(ResolutionTest, TheSystemsOwnFoldersAreRefusedWithAllInside) {
    constexpr std::uint32_t kHiddenSystem =
        uninstall::kAttributeDirectory | uninstall::kAttributeHidden | uninstall::kAttributeSystem;
    const auto hiddenSystem = [](std::uint32_t tag = 0) {
        fakes::Node node = fakes::FolderNode();
        node.attributes = kHiddenSystem;
        node.reparseTag = tag;
        return node;
    };
    files.Add(u"C:\\$Recycle.Bin", hiddenSystem());
    files.Add(u"C:\\$Recycle.Bin\\S-1-5-21-1\\$R0A1B2C\\save.dat");
    for (const char16_t* name :
         {u"C:\\System Volume Information", u"C:\\Recovery", u"C:\\Boot", u"C:\\Games\\Kept"}) {
        files.Add(name, hiddenSystem());
    }
    files.AddLink(u"C:\\Documents and Settings", u"C:\\users");
    files.nodes[u"C:\\Documents and Settings"].attributes = kHiddenSystem;
    fakes::Node hidden = fakes::FolderNode();
    hidden.attributes |= uninstall::kAttributeHidden;
    files.Add(u"C:\\users\\root\\AppData\\Roaming\\.hidden", hidden);
    const struct {
        Text path;
        bool refused;
    } cases[] = {
        {u"C:\\$Recycle.Bin", true},
        {u"C:\\$Recycle.Bin\\S-1-5-21-1", true},
        {u"C:\\$Recycle.Bin\\S-1-5-21-1\\$R0A1B2C", true},
        {u"C:\\System Volume Information", true},
        {u"C:\\Recovery", true},
        {u"C:\\Boot", true},
        {u"C:\\Games\\Kept", true},
        {u"C:\\Documents and Settings", true},
        {u"C:\\Games\\Tessarine", false},
        {u"C:\\users\\root\\AppData\\Roaming\\.hidden", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.path));
        const auto resolved = Folder(c.path);
        EXPECT_EQ(uninstall::Refused(resolved), c.refused);
        EXPECT_EQ(static_cast<bool>(resolved), !c.refused);
    }
    const auto inside = Resolve(files, u"C:\\$Recycle.Bin\\S-1-5-21-1\\$R0A1B2C\\save.dat",
                                Expect::File, OpenFor::Deletion);
    EXPECT_TRUE(uninstall::Refused(inside));
}

// A Unix link as Wine shows it, at the last component or above: opened by its
// name it is its target, under the target's final path. At the last
// component it is refused, file or folder, wherever it leads; above, it is
// followed as the system follows it, and the walk is of where it leads. A
// name that reaches a folder with trailing spaces through its short name is
// refused as the system would not keep it.
TEST_F(ResolutionTest, LinksTheSystemDoesNotReportAreRefusedAtTheEnd) {
    files.Add(u"C:\\Shared\\mods\\fabric.jar");
    files.Add(u"C:\\Shared\\options.txt");
    files.AddUnixLink(u"C:\\Games\\Tessarine\\mods", u"C:\\Shared\\mods");
    files.AddUnixLink(u"C:\\Games\\Tessarine\\options.txt", u"C:\\Shared\\options.txt");
    files.Add(u"C:\\Games\\Tessarine\\mods-real", fakes::FolderNode());
    files.AddUnixLink(u"C:\\Games\\Tessarine\\twin", u"C:\\Games\\Tessarine\\mods-real");
    files.AddUnixLink(u"C:\\Games\\Library", u"C:\\Shared");
    files.Add(u"C:\\ProgramData ", fakes::FolderNode(u"PROGRA~3"));
    const struct {
        Text path;
        Expect expect;
        std::optional<Text> resolved;  // nullopt: refused
    } cases[] = {
        {u"C:\\Games\\Tessarine\\mods", Expect::Folder, std::nullopt},
        {u"C:\\Games\\Tessarine\\options.txt", Expect::File, std::nullopt},
        {u"C:\\Games\\Tessarine\\twin", Expect::Folder, std::nullopt},
        {u"C:\\Games\\Library", Expect::Folder, std::nullopt},
        {u"C:\\Games\\Library\\mods", Expect::Folder, u"C:\\Shared\\mods"},
        {u"C:\\Games\\Tessarine\\mods-real", Expect::Folder, u"C:\\Games\\Tessarine\\mods-real"},
        {u"C:\\PROGRA~3", Expect::Folder, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fakes::Utf8(c.path));
        const auto resolved = Resolve(files, c.path, c.expect, OpenFor::Inspection);
        EXPECT_EQ(uninstall::Refused(resolved), !c.resolved);
        if (c.resolved) {
            ASSERT_TRUE(resolved);
            EXPECT_EQ(resolved->path, *c.resolved);
        }
    }
}

}  // namespace
