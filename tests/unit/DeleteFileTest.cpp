#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Fakes.h"
#include "uninstall/Removal.h"

namespace {

using uninstall::DeleteFile;
using uninstall::kAttributeDirectory;
using uninstall::kAttributeReparsePoint;

class DeleteFileTest : public testing::Test {
protected:
    fakes::Log log;
    fakes::FakeFileSystem files{log};
};

TEST_F(DeleteFileTest, DeletesAFile) {
    files.files[u"C:\\a.exe"] = {};
    const auto result = DeleteFile(files, u"C:\\a.exe");
    EXPECT_TRUE(result.deleted);
    EXPECT_TRUE(files.files.empty());
}

TEST_F(DeleteFileTest, FailureKeepsTheDeletionsErrorCode) {
    struct Case {
        const char* name;
        std::optional<fakes::File> file;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"missing", std::nullopt, uninstall::kErrorFileNotFound},
        {"held by a running process", fakes::File{0x20, true}, 5},
        {"a plain directory", fakes::File{kAttributeDirectory, false}, 5},
        {"a link to a file", fakes::File{kAttributeReparsePoint, true}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.files.clear();
        if (c.file) files.files[u"C:\\x"] = *c.file;
        const auto result = DeleteFile(files, u"C:\\x");
        EXPECT_FALSE(result.deleted);
        EXPECT_EQ(result.error, c.error);
        // Reading the attributes must not leave its own error behind.
        EXPECT_EQ(files.LastError(), c.error);
        EXPECT_EQ(files.files.size(), c.file ? 1u : 0u);
    }
}

TEST_F(DeleteFileTest, EmptyPathFails) { EXPECT_FALSE(DeleteFile(files, u"").deleted); }

TEST_F(DeleteFileTest, DirectoryLinkIsRemovedAsADirectory) {
    files.files[u"C:\\link"] = {kAttributeReparsePoint | kAttributeDirectory, false};
    EXPECT_TRUE(DeleteFile(files, u"C:\\link").deleted);
    EXPECT_EQ(log.back(), "remove directory C:\\link");
    EXPECT_TRUE(files.files.empty());

    files.files[u"C:\\link"] = {kAttributeReparsePoint | kAttributeDirectory, false};
    files.removeDirError = 145;  // not empty
    const auto result = DeleteFile(files, u"C:\\link");
    EXPECT_FALSE(result.deleted);
    EXPECT_EQ(result.error, 145u);
}

TEST(CannotPass, OnlyForAnExecutableThatIsNotThere) {
    using uninstall::CannotPass;
    using uninstall::DeleteResult;
    EXPECT_TRUE(CannotPass(u"", {false, 5}));
    EXPECT_TRUE(CannotPass(u"C:\\x", {false, uninstall::kErrorFileNotFound}));
    EXPECT_TRUE(CannotPass(u"C:\\x", {false, uninstall::kErrorPathNotFound}));
    EXPECT_TRUE(CannotPass(u"C:\\x", {false, uninstall::kErrorInvalidName}));
    EXPECT_FALSE(CannotPass(u"C:\\x", {false, 5}));   // access denied
    EXPECT_FALSE(CannotPass(u"C:\\x", {false, 32}));  // in use
    EXPECT_FALSE(CannotPass(u"C:\\x", {true, 0}));
}

}  // namespace
