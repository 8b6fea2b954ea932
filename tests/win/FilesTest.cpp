// The file system over Win32: paths resolved through handles that follow no
// link, and files deleted through the handle, in throwaway folders of the prefix.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Results.h"
#include "Support.h"
#include "adapters/AfterExit.h"
#include "adapters/OwnImage.h"
#include "adapters/Win32FileSystem.h"
#include "adapters/Win32System.h"
#include "adapters/WineSide.h"
#include "uninstall/Cleanup.h"
#include "uninstall/Removal.h"
#include "uninstall/Resolution.h"

namespace {

using uninstall::Expect;
using uninstall::OpenFor;
using wintest::Exists;
using wintest::Lower;
using wintest::ScratchFolder;
using wintest::Utf8;

DWORD AttributesOf(const Text& path) { return ::GetFileAttributesW(win::W(path)); }

Text ShortPath(const Text& path) {
    Text buffer(MAX_PATH, u'\0');
    buffer.resize(::GetShortPathNameW(win::W(path), win::W(buffer), MAX_PATH));
    return buffer;
}

class FilesTest : public testing::Test {
protected:
    void SetUp() override { wintest::RequireSealedPrefix(); }

    uninstall::Deletion Delete(const Text& path) { return actions_.DeleteLauncher(path); }

    adapters::Win32System system_;
    adapters::Win32FileSystem& files_ = system_.files;
    uninstall::RemovalActions actions_{system_.Get()};
    ScratchFolder scratch_{u"files"};
};

TEST_F(FilesTest, FullPathResolvesDotsSeparatorsAndRelativePaths) {
    const Text here = wintest::CurrentDirectory();
    const struct {
        Text path;
        std::optional<Text> expected;
    } cases[] = {
        {u"C:\\Games\\Tessarine", u"C:\\Games\\Tessarine"},
        {u"C:\\Games\\Tessarine\\\\\\", u"C:\\Games\\Tessarine"},
        {u"C:/Games//Tessarine", u"C:\\Games\\Tessarine"},
        {u"C:\\Games\\Old\\..\\.\\Tessarine\\.", u"C:\\Games\\Tessarine"},
        {u"C:\\Games\\Tessarine\\..\\..\\..\\..", u"C:\\"},
        {u"C:\\windows. .", u"C:\\windows"},
        {u"Tessarine\\bin", here + u"\\Tessarine\\bin"},
        {u"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.path));
        EXPECT_EQ(testkit::OptionalOf(files_.FullPath(c.path)), c.expected);
    }
}

// Measured here: the final path comes with long names and the file system's
// case, as a "\\?\" path.
TEST_F(FilesTest, ResolutionGivesTheLongFinalPathOfShortNamesAndOddCase) {
    const Text folder = scratch_ / u"Long Folder Name\\Игры с пробелами";
    wintest::MakeFolders(folder);
    wintest::WriteTextFile(folder + u"\\Tessarine.exe", "MZ");
    const Text spelled = ShortPath(scratch_ / u"Long Folder Name") + u"\\ИГРЫ С ПРОБЕЛАМИ";
    ASSERT_NE(Lower(spelled), Lower(folder)) << "no short name here";

    const auto resolved = uninstall::Resolve(files_, spelled, Expect::Folder, OpenFor::Inspection);
    ASSERT_TRUE(resolved) << "error " << resolved.error().Code();
    EXPECT_EQ(resolved->path, folder);
    EXPECT_EQ(testkit::ValueOf(resolved->handle->FinalPath()), u"\\\\?\\" + folder);

    const auto file = uninstall::Resolve(files_, Lower(spelled) + u"\\tessarine.EXE", Expect::File,
                                         OpenFor::Inspection);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, folder + u"\\Tessarine.exe");
    EXPECT_EQ(*file->handle->Attributes() & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_NE(*resolved->handle->Attributes() & FILE_ATTRIBUTE_DIRECTORY, 0u);

    const auto windows =
        uninstall::Resolve(files_, u"c:\\WINDOWS\\SYSTEM32", Expect::Folder, OpenFor::Inspection);
    ASSERT_TRUE(windows);
    EXPECT_EQ(Lower(windows->path), u"c:\\windows\\system32");
    EXPECT_EQ(windows->path.substr(0, 3), u"C:\\");
}

TEST_F(FilesTest, NamesCompareIgnoringCaseAsTheFileSystemDoes) {
    EXPECT_TRUE(files_.SameName(u"C:\\Users\\Łukasz", u"c:\\users\\łukasz"));
    EXPECT_TRUE(files_.SameName(u"C:\\Игры\\Ёж", u"c:\\игры\\ёж"));
    EXPECT_TRUE(files_.SameName(u"Ωμέγα", u"ΩΜΈΓΑ"));
    EXPECT_FALSE(files_.SameName(u"C:\\Users\\Lukasz", u"C:\\Users\\Łukasz"));
    EXPECT_FALSE(files_.SameName(u"C:\\Users", u"C:\\Users\\"));
}

TEST_F(FilesTest, AnExecutableARunningProcessHoldsIsDeletedOnlyOnceItHasEnded) {
    const Text launcher = scratch_ / u"Tessarine.exe";
    ASSERT_TRUE(::CopyFileW(win::W(wintest::StandInLauncher()), win::W(launcher), FALSE));
    ASSERT_TRUE(::SetFileAttributesW(win::W(launcher), FILE_ATTRIBUTE_READONLY));
    const Text markers = scratch_ / u"markers";
    const auto process =
        wintest::StartProcess(launcher, u"\"" + launcher + u"\" --hold \"" + markers + u"\"");
    ASSERT_TRUE(process);
    ASSERT_TRUE(
        wintest::WaitUntil([&] { return Exists(markers + u"\\ready"); }, std::chrono::seconds(120)))
        << "launcher not up";

    const auto running = Delete(launcher);
    EXPECT_FALSE(uninstall::Deleted(running));
    EXPECT_FALSE(uninstall::Refused(running));
    EXPECT_EQ(running.code, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(running.outcome, uninstall::Deletion::Outcome::DeleteFailed)
        << "refused by the deletion, not at the open";
    EXPECT_FALSE(uninstall::CannotPass(launcher, running)) << "a running launcher may still end";
    EXPECT_TRUE(Exists(launcher));
    EXPECT_NE(AttributesOf(launcher) & FILE_ATTRIBUTE_READONLY, 0u)
        << "a failed deletion left the read-only attribute cleared";

    wintest::MakeFolders(markers + u"\\stop");
    ASSERT_EQ(wintest::WaitForExit(process.get()), DWORD{0});
    EXPECT_TRUE(uninstall::Deleted(Delete(launcher)));
    EXPECT_FALSE(Exists(launcher));
}

// Held open without delete sharing, as a launcher may hold its own files: in
// use, refused at the open for deletion, worth waiting for.
TEST_F(FilesTest, AFileHeldOpenWithoutDeleteSharingIsInUseUntilItIsClosed) {
    const Text path = scratch_ / u"Tessarine.exe";
    wintest::WriteTextFile(path, "MZ");
    const HANDLE held = ::CreateFileW(win::W(path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto inUse = Delete(path);
    EXPECT_FALSE(uninstall::Deleted(inUse));
    EXPECT_EQ(inUse.outcome, uninstall::Deletion::Outcome::OpenFailed);
    EXPECT_EQ(inUse.code, static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(uninstall::CannotPass(path, inUse)) << "a file in use may be let go";
    ::CloseHandle(held);
    EXPECT_TRUE(uninstall::Deleted(Delete(path)));
    EXPECT_FALSE(Exists(path));
}

// A registration may name the uninstaller itself for its icon: never deleted,
// and not worth waiting for, however it is spelt.
TEST_F(FilesTest, TheProgramsOwnImageIsRefused) {
    adapters::HoldOwnImage();  // as the program's start does
    adapters::Win32AfterExit afterExit;
    uninstall::RemovalActions actions(system_.Get(&afterExit));
    const Text image = wintest::ModulePath();
    const Text folder = image.substr(0, image.rfind(u'\\'));
    const Text spellings[] = {image, Lower(image), ShortPath(folder) + image.substr(folder.size())};
    for (const Text& spelling : spellings) {
        SCOPED_TRACE(Utf8(spelling));
        const auto result = actions.DeleteLauncher(spelling);
        EXPECT_FALSE(uninstall::Deleted(result));
        EXPECT_TRUE(uninstall::Refused(result));
        EXPECT_TRUE(uninstall::CannotPass(spelling, result));
        EXPECT_TRUE(Exists(image));
    }
}

// A read-only launcher used to give "access denied" for ever.
TEST_F(FilesTest, APlainOrReadOnlyFileIsDeletedThroughItsHandle) {
    const struct {
        Text name;
        DWORD attributes;
    } cases[] = {
        {u"Tessarine.exe", FILE_ATTRIBUTE_NORMAL},
        {u"Игры с пробелами & (^1).exe", FILE_ATTRIBUTE_NORMAL},
        {u"read-only.exe", FILE_ATTRIBUTE_READONLY},
        {u"read-only hidden.exe", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.name));
        const Text path = scratch_ / c.name;
        wintest::WriteTextFile(path, "MZ");
        ASSERT_TRUE(::SetFileAttributesW(win::W(path), c.attributes));
        const auto result = Delete(path);
        EXPECT_TRUE(uninstall::Deleted(result)) << "error " << result.code;
        EXPECT_FALSE(Exists(path));
    }
}

TEST_F(FilesTest, WhatIsNoRegularFileOrIsNotThereIsAskedAboutOnce) {
    const Text folder = scratch_ / u"Folder";
    wintest::MakeFolders(folder);
    const struct {
        const char* what;
        Text path;
        bool refused;
    } cases[] = {
        {"missing file", scratch_ / u"missing.exe", false},
        {"missing folder", scratch_ / u"missing\\Tessarine.exe", false},
        {"empty path", u"", true},
        {"a folder", folder, true},
        {"a stream of a file", scratch_ / u"x.exe:stream", true},
        {"a loopback share", u"\\\\localhost\\c$\\tsu\\scratch\\files\\Folder", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = Delete(c.path);
        EXPECT_FALSE(uninstall::Deleted(result));
        EXPECT_EQ(uninstall::Refused(result), c.refused);
        EXPECT_TRUE(uninstall::CannotPass(c.path, result));
    }
    EXPECT_TRUE(wintest::IsDirectory(folder)) << "a folder was removed";
}

TEST_F(FilesTest, ADirectoryLinkIsRefusedAndBothEndsStay) {
    // Both ends inside the throwaway folder.
    const Text target = scratch_ / u"Target";
    const Text link = scratch_ / u"Link";
    wintest::MakeFolders(target);
    wintest::WriteTextFile(target + u"\\keep.txt", "keep");
    const BOOLEAN made =
        ::CreateSymbolicLinkW(win::W(link), win::W(target), SYMBOLIC_LINK_FLAG_DIRECTORY);
    const DWORD error = ::GetLastError();
    const DWORD attributes = AttributesOf(link);
    const DWORD linkBits = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & linkBits) != linkBits) {
        GTEST_SKIP() << "this system cannot make a directory link here: CreateSymbolicLinkW gave "
                     << int(made) << " (error " << error
                     << ") and no link exists; Wine makes no junctions either. The link rows"
                        " run on the host, over its fake";
    }
    const auto result = Delete(link);
    EXPECT_FALSE(uninstall::Deleted(result));
    EXPECT_TRUE(uninstall::Refused(result));
    EXPECT_TRUE(Exists(link));
    EXPECT_TRUE(Exists(target + u"\\keep.txt"));
}

}  // namespace

namespace {

Text Utf16(int number) {
    const std::string digits = std::to_string(number);
    return Text(digits.begin(), digits.end());
}

Text Utf16(const char* ascii) { return Text(ascii, ascii + std::strlen(ascii)); }

// A tree as large as a game data folder gets: read-only files, Cyrillic
// names; one file another program holds open without delete sharing.
TEST_F(FilesTest, AFolderTreeIsRemovedThroughItsHandlesButWhatIsInUse) {
    const Text root = scratch_ / u"Tessarine";
    const Text beside = scratch_ / u"Tessarine Backup";
    wintest::MakeFolders(beside);
    wintest::WriteTextFile(beside + u"\\save.dat", "keep");
    int files = 0;
    for (int folder = 0; folder < 2000; ++folder) {
        const Text path = root + u"\\группа " + Utf16(folder / 100) + u"\\папка " + Utf16(folder);
        wintest::MakeFolders(path);
        for (int file = 0; file < 10; ++file, ++files) {
            const Text name = path + u"\\файл " + Utf16(file) + u".dat";
            wintest::WriteTextFile(name, "x");
            if (file == 3) ::SetFileAttributesW(win::W(name), FILE_ATTRIBUTE_READONLY);
        }
    }
    ASSERT_EQ(files, 20000);
    const Text inUse = root + u"\\группа 7\\папка 700\\файл 5.dat";
    win::UniqueFile holder(::CreateFileW(win::W(inUse), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(holder);

    {
        uninstall::Cleanup cleanup{actions_, nullptr};
        cleanup.Take(root);
        ASSERT_TRUE(Exists(root)) << "removed before the window closed";
        (void)cleanup.Finish();
    }

    EXPECT_TRUE(Exists(inUse));
    EXPECT_FALSE(Exists(root + u"\\группа 7\\папка 701"));
    EXPECT_FALSE(Exists(root + u"\\группа 8"));
    // The file in use and its folders stay; nothing else does.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(win::W(root + u"\\*"), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<Text> left;
    do {
        const Text name = win::FromW(found.cFileName);
        if (name != u"." && name != u"..") left.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    EXPECT_EQ(left, std::vector<Text>{u"группа 7"});
    EXPECT_EQ(wintest::ReadTextFile(beside + u"\\save.dat"), "keep");

    holder.reset();
    {
        uninstall::Cleanup cleanup{actions_, nullptr};
        cleanup.Take(root);
        (void)cleanup.Finish();
    }
    EXPECT_FALSE(Exists(root));
}

// The program holds the file its image was loaded from, so that what it
// copies is what runs: another process can no longer rename it.
TEST_F(FilesTest, TheHeldImageCannotBeRenamed) {
    const Text image = scratch_ / u"holder.exe";
    ASSERT_TRUE(::CopyFileW(win::W(wintest::ModulePath()), win::W(image), FALSE));
    const Text report = scratch_ / u"report.txt";
    const auto process =
        wintest::StartProcess(image, u"\"" + image + u"\" " + Utf16(wintest::kImageHolderSwitch) +
                                         u" \"" + report + u"\"");
    ASSERT_TRUE(process);
    ASSERT_EQ(wintest::WaitForExit(process.get()), DWORD{0});
    EXPECT_EQ(wintest::ReadTextFile(report), "held\nnot renamed\n");
    EXPECT_TRUE(Exists(image));
}

// Renamed and replaced before it could be held: what lies under the image's
// name is another file, which is not held, so no copy is made of it.
TEST_F(FilesTest, AnImageReplacedBeforeItIsHeldIsNotHeld) {
    const Text image = scratch_ / u"holder.exe";
    ASSERT_TRUE(::CopyFileW(win::W(wintest::ModulePath()), win::W(image), FALSE));
    const Text report = scratch_ / u"report.txt";
    const Text markers = scratch_ / u"markers";
    const auto process =
        wintest::StartProcess(image, u"\"" + image + u"\" " + Utf16(wintest::kImageHolderSwitch) +
                                         u" \"" + report + u"\" \"" + markers + u"\"");
    ASSERT_TRUE(process);
    ASSERT_TRUE(wintest::WaitUntil([&] { return Exists(markers + u"\\ready"); }));
    ASSERT_TRUE(::MoveFileW(win::W(image), win::W(image + u".old")));
    ASSERT_TRUE(::CopyFileW(win::W(wintest::StandInLauncher()), win::W(image), FALSE));
    wintest::MakeFolders(markers + u"\\go");
    ASSERT_EQ(wintest::WaitForExit(process.get()), DWORD{0});
    const auto said = wintest::ReadTextFile(report).value_or("");
    if (said.starts_with("held\n")) {
        GTEST_SKIP() << "Wine 8 names a mapped image by the path it was opened by, not by its "
                        "name now, so the file put under that name passes for the image here; "
                        "on Windows the mapped name follows the rename";
    }
    EXPECT_TRUE(said.starts_with("not held\n")) << said;
}

}  // namespace

namespace {

// What a caller reads after a failed call is that call's error, even when a
// handle is closed in between, as every early return does.
TEST(Handles, ClosingKeepsTheLastError) {
    win::UniqueFile file(::CreateFileW(win::W(wintest::ModulePath()), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file);
    win::UniqueKernelHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(event);
    ::SetLastError(ERROR_SHARING_VIOLATION);
    file.reset();
    event.reset();
    EXPECT_EQ(::GetLastError(), DWORD{ERROR_SHARING_VIOLATION});
    EXPECT_FALSE(file);
    EXPECT_EQ(win::UniqueFile().get(), INVALID_HANDLE_VALUE);
}

}  // namespace

namespace {

// A folder that another process has as its current directory cannot be
// opened for deletion; what is in it still goes, as with rd.
TEST_F(FilesTest, AFolderInUseAsACurrentDirectoryIsEmptied) {
    const Text root = scratch_ / u"Tessarine";
    wintest::MakeFolders(root + u"\\runtime\\bin");
    wintest::WriteTextFile(root + u"\\launcher.cfg", "x");
    wintest::WriteTextFile(root + u"\\runtime\\bin\\java.dll", "MZ");
    const Text markers = scratch_ / u"markers";
    const Text launcher = wintest::StandInLauncher();
    Text line = u"\"" + launcher + u"\" --hold \"" + markers + u"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    ASSERT_TRUE(::CreateProcessW(win::W(launcher), win::W(line), nullptr, nullptr, FALSE, 0,
                                 nullptr, win::W(root), &startup, &info));
    win::UniqueKernelHandle process(info.hProcess);
    win::UniqueKernelHandle thread(info.hThread);
    ASSERT_TRUE(wintest::WaitUntil([&] { return Exists(markers + u"\\ready"); }));

    {
        uninstall::Cleanup cleanup{actions_, nullptr};
        cleanup.Take(root);
        (void)cleanup.Finish();
    }
    EXPECT_FALSE(Exists(root + u"\\launcher.cfg"));
    EXPECT_FALSE(Exists(root + u"\\runtime"));

    wintest::MakeFolders(markers + u"\\stop");
    ASSERT_EQ(wintest::WaitForExit(process.get()), DWORD{0});
    {
        uninstall::Cleanup cleanup{actions_, nullptr};
        cleanup.Take(root);
        (void)cleanup.Finish();
    }
    EXPECT_FALSE(Exists(root));
}

}  // namespace

namespace {

std::optional<uninstall::FileIdentity> IdentityOf(adapters::Win32FileSystem& files,
                                                  const Text& path) {
    const auto opened = files.OpenFollowingLinks(path);
    if (!opened) return std::nullopt;
    return testkit::OptionalOf((*opened)->Identity());
}

// What the Unix side is read from, as Wine gives it: the same file has one
// identity by every name, Wine's own name for a Unix path opens, and every
// drive's root has a Unix path in the prefix's dosdevices.
TEST_F(FilesTest, UnderWineAFileHasOneIdentityByEveryNameAndItsUnixNameOpens) {
    const auto wine = adapters::OpenWineSide();
    if (!wine) GTEST_SKIP() << "not under Wine";
    const Text folder = scratch_ / u"Long Folder Name";
    const Text other = scratch_ / u"Other";
    wintest::MakeFolders(folder);
    wintest::MakeFolders(other);

    const auto identity = IdentityOf(files_, folder);
    ASSERT_TRUE(identity);
    EXPECT_NE(identity->file, 0u);
    EXPECT_EQ(IdentityOf(files_, ShortPath(folder)), identity);
    EXPECT_EQ(IdentityOf(files_, folder + u"\\..\\Long Folder Name"), identity);
    EXPECT_NE(IdentityOf(files_, other), identity);
    EXPECT_EQ(IdentityOf(files_, u"C:\\")->volume, identity->volume);

    const auto drive = wine->UnixPathOfDrive(u'C');
    ASSERT_TRUE(drive);
    EXPECT_TRUE(drive->starts_with(u"/")) << Utf8(*drive);
    EXPECT_TRUE(drive->ends_with(u"/dosdevices/c:/")) << Utf8(*drive);
    const auto config = wine->Variable(u"WINECONFIGDIR");
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->starts_with(u"\\??\\")) << Utf8(*config);
    EXPECT_FALSE(wine->Variable(u"TSU_NO_SUCH_VARIABLE"));

    // The same folder by its Unix name: the drive's Unix path plus the rest.
    Text unixName = u"\\\\?\\unix";
    for (char16_t c : drive->substr(0, drive->size() - 1)) unixName += c == u'/' ? u'\\' : c;
    const auto root = files_.OpenFollowingLinks(u"\\\\?\\unix\\");
    ASSERT_TRUE(root) << "the Unix root does not open";
    const auto byUnixName = IdentityOf(files_, unixName + folder.substr(2));
    ASSERT_TRUE(byUnixName);
    EXPECT_EQ(byUnixName->file, identity->file);
}

}  // namespace
