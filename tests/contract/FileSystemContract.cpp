// The file system port (uninstall::FileSystem, uninstall::OpenedFile): one
// table for each behaviour, run against the fake and against Win32.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Results.h"
#include "World.h"

namespace contract {
namespace {

using testkit::Utf8;
using uninstall::FileIdentity;
using uninstall::kAttributeDirectory;
using uninstall::kAttributeReparsePoint;
using uninstall::OpenFor;

constexpr std::uint32_t kDone = 0;
constexpr std::uint32_t kNotFound = uninstall::kErrorFileNotFound;
constexpr std::uint32_t kPathNotFound = uninstall::kErrorPathNotFound;
constexpr std::uint32_t kDenied = uninstall::kErrorAccessDenied;
constexpr std::uint32_t kInvalidName = kErrorInvalidName;
constexpr std::uint32_t kNotEmpty = kErrorDirNotEmpty;
// IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t kSymbolicLinkTag = 0xA000000C;

// path and as many folders below it as make a path of length characters,
// each name of 200 characters at most.
Text Deep(Text path, std::size_t length) {
    char16_t letter = u'a';
    while (path.size() < length) {
        const std::size_t room = length - path.size() - 1;
        std::size_t take = std::min<std::size_t>(room, 200);
        if (room > take && room - take < 2) take -= 2;  // room for one more name
        path += u'\\' + Text(take, letter++);
    }
    return path;
}

class FileSystemContract : public testing::Test {
protected:
    Text At(const Text& relative) const { return scratch + u'\\' + relative; }

    std::unique_ptr<uninstall::OpenedFile> Opened(const Text& path,
                                                  OpenFor purpose = OpenFor::Inspection) {
        auto opened = files.Open(path, purpose);
        if (!opened) {
            ADD_FAILURE() << Utf8(path) << " does not open: error " << CodeOf(opened);
            return nullptr;
        }
        return *std::move(opened);
    }

    std::optional<FileIdentity> IdentityOf(const Text& path) {
        const auto opened = files.Open(path, OpenFor::Inspection);
        if (!opened) return std::nullopt;
        return testkit::OptionalOf((*opened)->Identity());
    }

    std::optional<Text> FinalPathOf(const Text& path) {
        const auto opened = files.Open(path, OpenFor::Inspection);
        if (!opened) return std::nullopt;
        return testkit::OptionalOf((*opened)->FinalPath());
    }

    std::unique_ptr<FileWorld> world = MakeFileWorld();
    uninstall::FileSystem& files = world->Files();
    const Text scratch = world->Scratch();
};

TEST_F(FileSystemContract, FullPathResolvesDotsSeparatorsAndDeviceNames) {
    using Path = std::optional<Text>;
    const Text here = world->CurrentDirectory();
    const Text deep = Deep(u"C:\\x", 5000);
    const struct {
        Text path;
        Both<Path> expected;
    } rows[] = {
        {u"C:\\Games\\Tessarine", Same<Path>(u"C:\\Games\\Tessarine")},
        {u"C:\\Games\\Tessarine\\\\\\", Same<Path>(u"C:\\Games\\Tessarine")},
        {u"C:/Games//Tessarine", Same<Path>(u"C:\\Games\\Tessarine")},
        {u"C:\\Games\\Old\\..\\.\\Tessarine\\.", Same<Path>(u"C:\\Games\\Tessarine")},
        {u"C:\\Games\\..\\..\\..", Same<Path>(u"C:\\")},
        {u"Tessarine\\bin", Same<Path>(here + u"\\Tessarine\\bin")},
        // The last name loses all its trailing dots and spaces.
        {u"C:\\x\\a.", Same<Path>(u"C:\\x\\a")},
        {u"C:\\x\\a ", Same<Path>(u"C:\\x\\a")},
        {u"C:\\x\\a. ", Same<Path>(u"C:\\x\\a")},
        {u"C:\\x\\a..", Same<Path>(u"C:\\x\\a")},
        // A name on the way loses one trailing dot, and only a dot; three
        // dots are a name, which Wine still cuts to "..", unresolved (measured).
        {u"C:\\x\\a.\\b", Same<Path>(u"C:\\x\\a\\b")},
        {u"C:\\x\\a..\\b", Same<Path>(u"C:\\x\\a.\\b")},
        {u"C:\\x\\a \\b", Same<Path>(u"C:\\x\\a \\b")},
        {u"C:\\x\\a .\\b", Same<Path>(u"C:\\x\\a \\b")},
        {u"C:\\x\\...\\b", {u"C:\\x\\...\\b", u"C:\\x\\..\\b"}},
        {u"C:\\x\\a\\...", Same<Path>(u"C:\\x\\a")},
        // A device's name is the device in any folder, with an extension too.
        {u"C:\\x\\CON", Same<Path>(u"\\\\.\\CON")},
        {u"C:\\x\\con.txt", Same<Path>(u"\\\\.\\con")},
        {u"C:\\x\\NUL", Same<Path>(u"\\\\.\\NUL")},
        {u"C:\\x\\LPT1.log", Same<Path>(u"\\\\.\\LPT1")},
        {deep, Same<Path>(deep)},
        // Windows leaves a "\\?\" path as it is; Wine still strips the
        // trailing dot (measured).
        {u"\\\\?\\C:\\x\\a.", {u"\\\\?\\C:\\x\\a.", u"\\\\?\\C:\\x\\a"}},
        {u"", Same<Path>(std::nullopt)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.path.substr(0, 80)));
        EXPECT_EQ(testkit::OptionalOf(files.FullPath(row.path)), world->Expected(row.expected));
    }
}

TEST_F(FileSystemContract, SameNameFoldsCaseAsTheFileSystemDoes) {
    const struct {
        Text a;
        Text b;
        bool same;
    } rows[] = {
        {u"Έ", u"έ", true},
        {u"Ά", u"ά", true},
        {u"Ѐ", u"ѐ", true},
        {u"Ա", u"ա", true},
        {u"Ⴀ", u"ⴀ", true},
        {u"Ａ", u"ａ", true},
        {u"Ⓐ", u"ⓐ", true},
        {u"Ⅰ", u"ⅰ", true},
        {u"Ł", u"ł", true},
        {u"Ǆ", u"ǆ", true},
        {u"C:\\Игры\\Ёж", u"c:\\игры\\ёж", true},
        // The variants that fold one way only, and what lies outside the
        // Basic Multilingual Plane, stay themselves.
        {u"ς", u"Σ", false},
        {u"ς", u"σ", false},
        {u"ſ", u"S", false},
        {u"ı", u"I", false},
        {u"İ", u"i", false},
        {u"\u212A", u"k", false},  // the Kelvin sign
        {u"Ǆ", u"ǅ", false},
        {u"ẞ", u"ß", false},
        {u"\U00010400", u"\U00010428", false},  // Deseret
        {u"C:\\Users", u"C:\\Users\\", false},
        {u"Lukasz", u"Łukasz", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.a) + " / " + Utf8(row.b));
        EXPECT_EQ(files.SameName(row.a, row.b), row.same);
        EXPECT_EQ(files.SameName(row.b, row.a), row.same);
    }
}

TEST_F(FileSystemContract, OpenOpensAFileOrAFolderForEveryPurpose) {
    const Text folder = At(u"Folder");
    const Text file = folder + u"\\file.txt";
    world->MakeFolder(folder);
    world->MakeFile(file);
    for (const OpenFor purpose :
         {OpenFor::Inspection, OpenFor::Listing, OpenFor::Deletion, OpenFor::Removal}) {
        for (const Text& path : {folder, file}) {
            SCOPED_TRACE(Utf8(path) + " for purpose " + std::to_string(static_cast<int>(purpose)));
            const auto opened = Opened(path, purpose);
            ASSERT_TRUE(opened);
            EXPECT_EQ(testkit::ValueOf(opened->FinalPath()), u"\\\\?\\" + path);
        }
    }
}

TEST_F(FileSystemContract, OpenFailsWithTheSystemsError) {
    world->MakeFile(At(u"file.txt"));
    const struct {
        const char* what;
        Text path;
        Both<std::uint32_t> error;
    } rows[] = {
        {"a missing file", At(u"missing.txt"), Same(kNotFound)},
        {"a missing folder on the way", At(u"missing\\file.txt"), Same(kPathNotFound)},
        {"a file on the way", At(u"file.txt\\x"), Same(kPathNotFound)},
        // No file system holds a name of 256 characters; Wine does not tell
        // it from a missing one (measured).
        {"a name of 256 characters", At(Text(256, u'a')), {kInvalidName, kNotFound}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        for (const OpenFor purpose : {OpenFor::Inspection, OpenFor::Removal}) {
            EXPECT_EQ(CodeOf(files.Open(row.path, purpose)), world->Expected(row.error));
        }
        EXPECT_EQ(CodeOf(files.OpenFollowingLinks(row.path)), world->Expected(row.error));
    }
}

// The name as the folder lists it is found by its other case, and only by
// the file system's own folding.
TEST_F(FileSystemContract, OpenFindsANameByItsOtherCase) {
    const struct {
        Text made;
        Text opened;
        bool found;
    } rows[] = {
        {u"Cέ.txt", u"CΈ.txt", true}, {u"Ёжик.txt", u"ёЖИК.TXT", true}, {u"ά", u"Ά", true},
        {u"ł", u"Ł", true},           {u"ς.txt", u"Σ.txt", false},      {u"ſ.txt", u"S.txt", false},
        {u"ß.txt", u"ẞ.txt", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.made) + " as " + Utf8(row.opened));
        world->MakeFile(At(row.made));
        const auto opened = files.Open(At(row.opened), OpenFor::Inspection);
        EXPECT_EQ(CodeOf(opened), row.found ? kDone : kNotFound);
        if (opened) {
            EXPECT_EQ(testkit::ValueOf((*opened)->FinalPath()), u"\\\\?\\" + At(row.made));
        }
    }
}

TEST_F(FileSystemContract, OpenFollowingLinksOpensAPlainEntryAsItselfToo) {
    const Text folder = At(u"Target");
    const Text file = folder + u"\\file.txt";
    world->MakeFolder(folder);
    world->MakeFile(file);
    for (const Text& path : {folder, file}) {
        SCOPED_TRACE(Utf8(path));
        const auto followed = files.OpenFollowingLinks(path);
        ASSERT_TRUE(followed) << "error " << CodeOf(followed);
        EXPECT_EQ(testkit::OptionalOf((*followed)->Identity()), IdentityOf(path));
        EXPECT_EQ(testkit::ValueOf((*followed)->FinalPath()), u"\\\\?\\" + path);
    }
}

TEST_F(FileSystemContract, OpenFollowingLinksOpensWhatALinkLeadsTo) {
    const Text folder = At(u"Target");
    world->MakeFolder(folder);
    const Text link = At(u"Link");
    const Unable why = world->MakeLink(link, folder, true);
    if (!why.empty()) GTEST_SKIP() << why;
    const auto followed = files.OpenFollowingLinks(link);
    ASSERT_TRUE(followed) << "error " << CodeOf(followed);
    EXPECT_EQ(testkit::OptionalOf((*followed)->Identity()), IdentityOf(folder));
    EXPECT_EQ(testkit::ValueOf((*followed)->Attributes()) & kAttributeReparsePoint, 0u);
    const auto itself = Opened(link);
    ASSERT_TRUE(itself);
    EXPECT_NE(testkit::OptionalOf(itself->Identity()), IdentityOf(folder));
    EXPECT_NE(testkit::ValueOf(itself->Attributes()) & kAttributeReparsePoint, 0u);
}

TEST_F(FileSystemContract, OpenChildOpensAnEntryRelativeToItsFolder) {
    const Text folder = At(u"Folder");
    world->MakeFolder(folder + u"\\Sub");
    world->MakeFile(folder + u"\\Файл.txt");
    world->MakeFile(folder + u"\\Sub\\deeper.txt");
    const auto parent = Opened(folder, OpenFor::Removal);
    ASSERT_TRUE(parent);
    const struct {
        Text name;
        std::uint32_t error;
        Text found;  // the final path's last part
    } rows[] = {
        {u"Файл.txt", kDone, u"Файл.txt"},
        {u"фАЙЛ.TXT", kDone, u"Файл.txt"},
        {u"Sub", kDone, u"Sub"},
        {u"missing.txt", kNotFound, Text()},
        // Nothing walks up from a folder's handle.
        {u"..", kInvalidName, Text()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.name));
        const auto child = parent->OpenChild(row.name);
        EXPECT_EQ(CodeOf(child), row.error);
        if (child) {
            EXPECT_EQ(testkit::ValueOf((*child)->FinalPath()),
                      u"\\\\?\\" + folder + u'\\' + row.found);
        }
    }
    // A child opens for removal: for listing and deletion both.
    auto sub = parent->OpenChild(u"Sub");
    ASSERT_TRUE(sub);
    EXPECT_EQ(testkit::ValueOf((*sub)->List()), std::vector<Text>{u"deeper.txt"});
    {
        const auto deeper = (*sub)->OpenChild(u"deeper.txt");
        ASSERT_TRUE(deeper);
        EXPECT_TRUE((*deeper)->Delete());
    }
    EXPECT_FALSE(world->AttributesOf(folder + u"\\Sub\\deeper.txt"));
}

TEST_F(FileSystemContract, ListGivesTheEntriesWithoutDotsToAnOpenForListing) {
    const Text folder = At(u"Folder");
    world->MakeFolder(folder + u"\\Sub");
    world->MakeFolder(At(u"Empty"));
    world->MakeFile(folder + u"\\file.txt");
    world->MakeFile(folder + u"\\Ёжик.txt", kAttributeReadOnly);
    const struct {
        OpenFor purpose;
        std::uint32_t error;
    } rows[] = {
        {OpenFor::Listing, kDone},
        {OpenFor::Removal, kDone},
        {OpenFor::Inspection, kDenied},
        {OpenFor::Deletion, kDenied},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.purpose));
        const auto opened = Opened(folder, row.purpose);
        ASSERT_TRUE(opened);
        auto names = opened->List();
        ASSERT_EQ(CodeOf(names), row.error);
        if (!names) continue;
        std::sort(names->begin(), names->end());
        EXPECT_EQ(*names, (std::vector<Text>{u"Sub", u"file.txt", u"Ёжик.txt"}));
    }
    const auto empty = Opened(At(u"Empty"), OpenFor::Listing);
    ASSERT_TRUE(empty);
    EXPECT_EQ(testkit::ValueOf(empty->List()), std::vector<Text>{});
}

TEST_F(FileSystemContract, LongNameGivesTheNameAsTheFolderListsIt) {
    const Text folder = At(u"Folder");
    const Text name = u"Long Folder Name";
    world->MakeFolder(folder + u'\\' + name);
    const Text shortPath = world->ShortPath(folder + u'\\' + name);
    const Text alias = shortPath.substr(shortPath.rfind(u'\\') + 1);
    ASSERT_NE(alias, name) << "the name has no 8.3 alias here";
    const auto opened = Opened(folder, OpenFor::Listing);
    ASSERT_TRUE(opened);
    const struct {
        Text asked;
        std::uint32_t error;
    } rows[] = {
        {alias, kDone},
        {u"LONG folder NAME", kDone},
        {name, kDone},
        {u"missing", kNotFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.asked));
        const auto found = opened->LongName(row.asked);
        EXPECT_EQ(CodeOf(found), row.error);
        if (found) {
            EXPECT_EQ(*found, name);
        }
    }
    const auto inspected = Opened(folder, OpenFor::Inspection);
    ASSERT_TRUE(inspected);
    EXPECT_EQ(CodeOf(inspected->LongName(alias)), kDenied);
}

TEST_F(FileSystemContract, AttributesGiveTheDirectoryAndReadOnlyBits) {
    world->MakeFolder(At(u"Folder"));
    world->MakeFile(At(u"plain.txt"));
    world->MakeFile(At(u"read-only.txt"), kAttributeReadOnly);
    constexpr std::uint32_t kHiddenSystem =
        uninstall::kAttributeHidden | uninstall::kAttributeSystem;
    const struct {
        Text path;
        std::uint32_t directory;
        std::uint32_t readOnly;
        Both<std::uint32_t> hiddenSystem;
    } rows[] = {
        {At(u"Folder"), kAttributeDirectory, 0, Same(0u)},
        {At(u"plain.txt"), 0, 0, Same(0u)},
        {At(u"read-only.txt"), 0, kAttributeReadOnly, Same(0u)},
        // Windows gives every NTFS root as hidden and system; Wine gives a
        // drive's root as a plain folder (measured: 0x10).
        {u"C:\\", kAttributeDirectory, 0, {kHiddenSystem, 0u}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.path));
        const auto opened = Opened(row.path);
        ASSERT_TRUE(opened);
        const auto attributes = testkit::ValueOf(opened->Attributes());
        EXPECT_EQ(attributes & kAttributeDirectory, row.directory);
        EXPECT_EQ(attributes & kAttributeReadOnly, row.readOnly);
        EXPECT_EQ(attributes & kHiddenSystem, world->Expected(row.hiddenSystem));
        EXPECT_EQ(attributes & kAttributeReparsePoint, 0u);
    }
}

TEST_F(FileSystemContract, ReparseTagIsZeroForAPlainEntry) {
    world->MakeFolder(At(u"Folder"));
    world->MakeFile(At(u"file.txt"));
    for (const Text& path : {At(u"Folder"), At(u"file.txt")}) {
        SCOPED_TRACE(Utf8(path));
        const auto opened = Opened(path);
        ASSERT_TRUE(opened);
        EXPECT_EQ(testkit::ValueOf(opened->ReparseTag()), 0u);
    }
}

TEST_F(FileSystemContract, ReparseTagOfALinkIsTheSymbolicLinksTag) {
    world->MakeFolder(At(u"Folder"));
    world->MakeFile(At(u"file.txt"));
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a folder's link" : "a file's link");
        const Text link = At(folder ? u"Folder link" : u"file link.txt");
        const Unable why = world->MakeLink(link, At(folder ? u"Folder" : u"file.txt"), folder);
        if (!why.empty()) GTEST_SKIP() << why;
        const auto opened = Opened(link);
        ASSERT_TRUE(opened);
        EXPECT_EQ(testkit::ValueOf(opened->ReparseTag()), kSymbolicLinkTag);
        EXPECT_NE(testkit::ValueOf(opened->Attributes()) & kAttributeReparsePoint, 0u);
    }
}

TEST_F(FileSystemContract, IdentityIsTheFilesByEveryNameAndOnlyItsOwn) {
    const Text folder = At(u"Long Folder Name");
    world->MakeFolder(folder);
    world->MakeFile(folder + u"\\a.txt");
    world->MakeFile(folder + u"\\b.txt");
    const auto identity = IdentityOf(folder);
    ASSERT_TRUE(identity);
    const Text shortPath = world->ShortPath(folder);
    ASSERT_NE(shortPath, folder) << "the name has no 8.3 alias here";
    EXPECT_EQ(IdentityOf(shortPath), identity);
    EXPECT_EQ(IdentityOf(At(u"LONG FOLDER name")), identity);

    const auto a = IdentityOf(folder + u"\\a.txt");
    ASSERT_TRUE(a);
    EXPECT_NE(IdentityOf(folder + u"\\b.txt"), a);
    EXPECT_NE(a, identity);

    const Unable why = world->MakeHardLink(folder + u"\\a again.txt", folder + u"\\a.txt");
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_EQ(IdentityOf(folder + u"\\a again.txt"), a);
}

TEST_F(FileSystemContract, IdentityTellsApartTwoFileSystemsThatGiveTheSameIndex) {
    Text first;
    Text second;
    const Unable why = world->TwinVolumes(first, second);
    if (!why.empty()) GTEST_SKIP() << why;
    const auto a = IdentityOf(first);
    const auto b = IdentityOf(second);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->file, b->file) << "the two folders have indexes of their own";
    EXPECT_NE(a, b);
}

TEST_F(FileSystemContract, FinalPathGivesTheLongExactlyCasedPathAtAnyLength) {
    const Text folder = At(u"Long Folder Name\\Игры");
    world->MakeFolder(folder);
    const Text shortPath = world->ShortPath(At(u"Long Folder Name"));
    ASSERT_NE(shortPath, At(u"Long Folder Name")) << "the name has no 8.3 alias here";
    const struct {
        const char* what;
        Text path;
        Text expected;
    } rows[] = {
        {"by its 8.3 alias, in the other case", shortPath + u"\\иГРЫ", u"\\\\?\\" + folder},
        {"in the other case", At(u"LONG FOLDER NAME\\игры"), u"\\\\?\\" + folder},
        {"a drive's root", u"C:\\", u"\\\\?\\C:\\"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(FinalPathOf(row.path), row.expected);
    }
    // Wine's GetFinalPathNameByHandleW fails from 260 characters on
    // (measured); the port gives them whole all the same.
    for (const std::size_t length : {259u, 260u, 1100u}) {
        SCOPED_TRACE(length);
        const Text path = Deep(At(u"long"), length);
        ASSERT_EQ(path.size(), length);
        world->MakeFolder(path);
        EXPECT_EQ(FinalPathOf(path), u"\\\\?\\" + path);
    }
}

// A name that ends with a dot, made through "\\?\": Windows keeps it in the
// final path; Wine drops the dot, and names a file that is not there
// (measured).
TEST_F(FileSystemContract, FinalPathOfANameWithATrailingDot) {
    const Text path = At(u"a.");
    world->MakeFolder(path);
    EXPECT_EQ(FinalPathOf(u"\\\\?\\" + path),
              world->Expected(Both<std::optional<Text>>{u"\\\\?\\" + path, u"\\\\?\\" + At(u"a")}));
}

TEST_F(FileSystemContract, DeleteTakesAFileWhenItsHandleCloses) {
    const Text path = At(u"file.txt");
    world->MakeFile(path);
    const auto folder = Opened(scratch, OpenFor::Removal);
    ASSERT_TRUE(folder);
    {
        const auto opened = Opened(path, OpenFor::Deletion);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->Delete());
        // Pending until the handle closes. Windows refuses a new open
        // (STATUS_DELETE_PENDING); Wine opens it (measured).
        const auto pending = Both<std::uint32_t>{kDenied, kDone};
        EXPECT_EQ(CodeOf(files.Open(path, OpenFor::Inspection)), world->Expected(pending));
        EXPECT_EQ(CodeOf(folder->OpenChild(u"file.txt")), world->Expected(pending));
    }
    EXPECT_FALSE(world->AttributesOf(path));
}

TEST_F(FileSystemContract, UndeleteBeforeTheCloseKeepsTheEntry) {
    const Text path = At(u"file.txt");
    world->MakeFile(path);
    {
        const auto opened = Opened(path, OpenFor::Deletion);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->Delete());
        EXPECT_TRUE(opened->Undelete());
    }
    EXPECT_TRUE(world->AttributesOf(path));
    EXPECT_TRUE(files.Open(path, OpenFor::Inspection));
}

TEST_F(FileSystemContract, DeleteTakesAnEmptyFolderButNoOtherFolder) {
    const Text full = At(u"Full");
    const Text empty = At(u"Empty");
    world->MakeFolder(empty);
    world->MakeFile(full + u"\\file.txt");
    {
        const auto opened = Opened(full, OpenFor::Removal);
        ASSERT_TRUE(opened);
        const auto deleted = opened->Delete();
        EXPECT_EQ(deleted ? kDone : deleted.error().Code(), kNotEmpty);
    }
    EXPECT_TRUE(world->AttributesOf(full + u"\\file.txt"));
    {
        const auto opened = Opened(empty, OpenFor::Removal);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->Delete());
    }
    EXPECT_FALSE(world->AttributesOf(empty));
}

// The deletion puts the read-only attribute back, which all of a file's
// names share. Wine: measured; Windows deletes past the attribute.
TEST_F(FileSystemContract, AReadOnlyFileGoesAndItsOtherNameStaysReadOnly) {
    const Text path = At(u"read-only.txt");
    const Text other = At(u"other name.txt");
    world->MakeFile(path, kAttributeReadOnly);
    const Unable why = world->MakeHardLink(other, path);
    if (!why.empty()) GTEST_SKIP() << why;
    {
        const auto opened = Opened(path, OpenFor::Deletion);
        ASSERT_TRUE(opened);
        const auto deleted = opened->Delete();
        EXPECT_TRUE(deleted) << "error " << (deleted ? 0 : deleted.error().Code());
    }
    EXPECT_FALSE(world->AttributesOf(path));
    const auto attributes = world->AttributesOf(other);
    ASSERT_TRUE(attributes);
    EXPECT_NE(*attributes & kAttributeReadOnly, 0u);
}

TEST_F(FileSystemContract, AnOpenWithoutTheRightToDeleteCannotDelete) {
    const Text path = At(u"file.txt");
    world->MakeFile(path);
    for (const OpenFor purpose : {OpenFor::Inspection, OpenFor::Listing}) {
        SCOPED_TRACE(static_cast<int>(purpose));
        {
            const auto opened = Opened(path, purpose);
            ASSERT_TRUE(opened);
            const auto deleted = opened->Delete();
            EXPECT_EQ(deleted ? kDone : deleted.error().Code(), kDenied);
        }
        EXPECT_TRUE(world->AttributesOf(path));
    }
}

// A file opened to append to, relative to a folder opened for writing: an
// existing entry opens as itself (a folder too, a link as the link), a new
// name is made; what is written goes at the end. Others may read it
// meanwhile, but not delete it.
TEST_F(FileSystemContract, OpenToAppendOpensOrMakesAFileAndWritesAtItsEnd) {
    const Text folder = At(u"Logs");
    world->MakeFolder(folder + u"\\Sub");
    world->MakeFile(folder + u"\\old.log");
    world->MakeFile(folder + u"\\shared.log");
    const bool hardLink = world->MakeHardLink(At(u"twin.log"), folder + u"\\shared.log").empty();
    const auto parent = Opened(folder, OpenFor::Writing);
    ASSERT_TRUE(parent);
    const struct {
        Text name;
        std::uint32_t error;
        bool folder;
        std::uint32_t names;
        std::optional<std::string> after;  // the content after two appends
    } rows[] = {
        {u"new.log", kDone, false, 1, "one\r\ntwo\r\n"},
        {u"old.log", kDone, false, 1, "xone\r\ntwo\r\n"},
        {u"OLD.LOG", kDone, false, 1, "xone\r\ntwo\r\none\r\ntwo\r\n"},
        {u"Журнал.log", kDone, false, 1, "one\r\ntwo\r\n"},
        {u"Sub", kDone, true, 1, std::nullopt},
        {u"..", kInvalidName, false, 0, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(Utf8(row.name));
        for (const char16_t* line : {u"one\r\n", u"two\r\n"}) {
            const auto file = parent->OpenToAppend(row.name);
            ASSERT_EQ(CodeOf(file), row.error);
            if (!file) break;
            const auto attributes = testkit::ValueOf((*file)->Attributes());
            EXPECT_EQ((attributes & kAttributeDirectory) != 0, row.folder);
            EXPECT_EQ(testkit::ValueOf((*file)->Names()), row.names);
            if (row.folder) break;
            EXPECT_TRUE((*file)->Append(line));
            // Read by another meanwhile, never deleted.
            EXPECT_TRUE(world->ContentOf(folder + u'\\' + row.name));
            EXPECT_EQ(CodeOf(files.Open(folder + u'\\' + row.name, OpenFor::Deletion)),
                      uninstall::kErrorSharingViolation);
        }
        if (row.after) {
            EXPECT_EQ(world->ContentOf(folder + u'\\' + row.name), row.after);
        }
    }
    if (hardLink) {
        const auto shared = parent->OpenToAppend(u"shared.log");
        ASSERT_TRUE(shared);
        EXPECT_EQ(testkit::ValueOf((*shared)->Names()), 2u);
    }
}

// What is appended is written in UTF-8; a lone surrogate, which a file name
// may hold, as U+FFFD.
TEST_F(FileSystemContract, AppendWritesUtf8) {
    const Text folder = At(u"Logs");
    world->MakeFolder(folder);
    const auto parent = Opened(folder, OpenFor::Writing);
    ASSERT_TRUE(parent);
    const auto file = parent->OpenToAppend(u"u.log");
    ASSERT_TRUE(file);
    const Text text = u"C:\\Мир 1\\\u20AC\U0001F600" + Text(1, char16_t(0xD800)) + u"x" +
                      Text(1, char16_t(0xDC00)) + u"\r\n";
    EXPECT_TRUE((*file)->Append(text));
    EXPECT_EQ(world->ContentOf(folder + u"\\u.log"),
              "C:\\\xD0\x9C\xD0\xB8\xD1\x80 1\\\xE2\x82\xAC\xF0\x9F\x98\x80"
              "\xEF\xBF\xBDx\xEF\xBF\xBD\r\n");
}

// A link at the name opens as the link: its target is neither opened nor written.
TEST_F(FileSystemContract, OpenToAppendOpensALinkAsItself) {
    const Text folder = At(u"Logs");
    world->MakeFile(At(u"target.txt"));
    world->MakeFolder(folder);
    const Unable why = world->MakeLink(folder + u"\\link.log", At(u"target.txt"), false);
    if (!why.empty()) GTEST_SKIP() << why;
    const auto parent = Opened(folder, OpenFor::Writing);
    ASSERT_TRUE(parent);
    const auto link = parent->OpenToAppend(u"link.log");
    ASSERT_TRUE(link);
    EXPECT_NE(testkit::ValueOf((*link)->Attributes()) & kAttributeReparsePoint, 0u);
    EXPECT_EQ(world->ContentOf(At(u"target.txt")), "x");
}

}  // namespace
}  // namespace contract
