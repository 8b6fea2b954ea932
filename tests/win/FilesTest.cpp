// DeleteFile over the real file system, in throwaway folders of the prefix.

#include <gtest/gtest.h>

#include <string>

#include "Support.h"
#include "uninstall/Removal.h"
#include "win32/Win32FileSystem.h"

namespace {

using wintest::Exists;
using wintest::ScratchFolder;

class FilesTest : public testing::Test {
protected:
    void SetUp() override { wintest::RequireSealedPrefix(); }

    uninstall::DeleteResult Delete(const Text& path) { return uninstall::DeleteFile(files_, path); }

    win32::Win32FileSystem files_;
    ScratchFolder scratch_{u"files"};
};

TEST_F(FilesTest, AnExecutableARunningProcessHoldsIsDeletedOnlyOnceItHasEnded) {
    const Text launcher = scratch_ / u"Tessarine.exe";
    ASSERT_TRUE(::CopyFileW(vcl::W(wintest::StandInLauncher()), vcl::W(launcher), FALSE));
    const Text markers = scratch_ / u"markers";
    const auto process =
        wintest::StartProcess(launcher, u"\"" + launcher + u"\" --hold \"" + markers + u"\"");
    ASSERT_TRUE(process);
    ASSERT_TRUE(
        wintest::WaitUntil([&] { return Exists(markers + u"\\ready"); }, std::chrono::seconds(120)))
        << "launcher not up";

    const auto running = Delete(launcher);
    EXPECT_FALSE(running.deleted);
    EXPECT_EQ(running.error, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(::GetLastError(), running.error) << "the deletion's error code is not kept";
    EXPECT_FALSE(uninstall::CannotPass(launcher, running)) << "a running launcher may still end";
    EXPECT_TRUE(Exists(launcher));

    wintest::MakeFolders(markers + u"\\stop");
    ASSERT_EQ(wintest::WaitForExit(process.get()), DWORD{0});
    EXPECT_TRUE(Delete(launcher).deleted);
    EXPECT_FALSE(Exists(launcher));
}

TEST_F(FilesTest, APlainFileIsDeleted) {
    for (const Text& name : {Text(u"Tessarine.exe"), Text(u"Игры с пробелами.exe")}) {
        SCOPED_TRACE(wintest::Utf8(name));
        const Text path = scratch_ / name;
        wintest::WriteTextFile(path, "MZ");
        EXPECT_TRUE(Delete(path).deleted);
        EXPECT_FALSE(Exists(path));
    }
}

TEST_F(FilesTest, FailuresKeepTheirErrorCodeAndTellWhetherWaitingCanHelp) {
    const Text readOnly = scratch_ / u"read-only.exe";
    wintest::WriteTextFile(readOnly, "MZ");
    ASSERT_TRUE(::SetFileAttributesW(vcl::W(readOnly), FILE_ATTRIBUTE_READONLY));
    const Text folder = scratch_ / u"Folder";
    wintest::MakeFolders(folder);

    const struct {
        const char* what;
        Text path;
        std::uint32_t error;  // 0: any
        bool cannotPass;
    } cases[] = {
        {"read-only file", readOnly, ERROR_ACCESS_DENIED, false},
        {"missing file", scratch_ / u"missing.exe", ERROR_FILE_NOT_FOUND, true},
        {"missing folder", scratch_ / u"missing\\Tessarine.exe", ERROR_PATH_NOT_FOUND, true},
        {"empty path", u"", 0, true},
        {"plain folder", folder, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::SetLastError(0);
        const auto result = Delete(c.path);
        EXPECT_FALSE(result.deleted);
        if (c.error != 0) {
            EXPECT_EQ(result.error, c.error);
        }
        EXPECT_NE(result.error, 0u);
        EXPECT_EQ(::GetLastError(), result.error);
        EXPECT_EQ(uninstall::CannotPass(c.path, result), c.cannotPass);
    }
    EXPECT_TRUE(Exists(readOnly));
    EXPECT_EQ(::GetFileAttributesW(vcl::W(readOnly)) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))
        << "the read-only attribute was cleared";
    EXPECT_TRUE(wintest::IsDirectory(folder)) << "a folder that is no link was removed";
}

TEST_F(FilesTest, ADirectoryLinkIsRemovedAsADirectoryAndItsTargetStays) {
    // Both ends inside the throwaway folder.
    const Text target = scratch_ / u"Target";
    const Text link = scratch_ / u"Link";
    wintest::MakeFolders(target);
    wintest::WriteTextFile(target + u"\\keep.txt", "keep");
    const BOOLEAN made =
        ::CreateSymbolicLinkW(vcl::W(link), vcl::W(target), SYMBOLIC_LINK_FLAG_DIRECTORY);
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(vcl::W(link));
    const DWORD linkBits = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & linkBits) != linkBits) {
        GTEST_SKIP() << "this system cannot make a directory link here: CreateSymbolicLinkW gave "
                     << int(made) << " (error " << error
                     << ") and no link exists; Wine makes no junctions either. The link branch"
                        " is covered by the host tests' fake";
    }
    EXPECT_TRUE(Delete(link).deleted);
    EXPECT_FALSE(Exists(link));
    EXPECT_TRUE(Exists(target + u"\\keep.txt"));
}

}  // namespace
