#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Fakes.h"
#include "uninstall/Removal.h"

namespace {

using uninstall::CannotPass;
using uninstall::Deleted;
using uninstall::Deletion;
using uninstall::Refused;

// The launcher's deletion over a volume with links, short names and other
// people's files: what DisplayIcon may name, and what it can never reach.
class DeleteLauncherTest : public testing::Test, protected fakes::Machine {
protected:
    void SetUp() override {
        files.Add(u"C:\\Игры\\Мой Tessarine\\Tessarine.exe");
        files.Add(u"C:\\Games\\Tessarine & Co (^1)\\Tessarine.exe");
        files.Add(u"C:\\Games\\ReadOnly\\Tessarine.exe", fakes::FileNode(0x21));
        files.Add(u"C:\\Games\\Running\\Tessarine.exe", fakes::FileNode(0x20, true));
        files.AddLink(u"C:\\users\\root\\dirlink", u"C:\\windows\\system32");
        files.AddLink(u"C:\\users\\root\\j", u"C:\\Program Files");
        files.AddLink(u"C:\\Games\\Tessarine\\run.exe", u"C:\\windows\\system32\\kernel32.dll",
                      false);
        // Reparse points that are files like any other (Windows only).
        files.Add(u"C:\\Games\\Packed\\Tessarine.exe", fakes::ReparseNode(fakes::kTagCompressed));
        files.Add(u"C:\\Games\\Dedup\\Tessarine.exe", fakes::ReparseNode(fakes::kTagDeduplicated));
        files.Add(u"C:\\users\\root\\OneDrive", fakes::ReparseNode(fakes::kTagCloudFolder, true));
        files.Add(u"C:\\users\\root\\OneDrive\\Tessarine\\Tessarine.exe",
                  fakes::ReparseNode(fakes::kTagCloud));
        // A game library moved to another drive, a junction left in its place.
        files.Add(u"D:\\Library\\Tessarine\\Tessarine.exe");
        files.AddLink(u"C:\\Library", u"D:\\Library");
    }
};

// Failed: waiting cannot change it; InUse: it may pass once the launcher ends.
enum class Outcome { Deleted, Refused, Failed, InUse };

std::set<Text> PathsOf(const std::map<Text, fakes::Node>& nodes) {
    std::set<Text> paths;
    for (const auto& [path, node] : nodes) paths.insert(path);
    return paths;
}

TEST_F(DeleteLauncherTest, OnlyARegularFileOutsideTheRefusedAreasIsDeleted) {
    struct Case {
        const char* what;
        Text displayIcon;
        Outcome outcome;
        Text file;  // what the path reaches, "" for nothing
    };
    const Text kGames = u"C:\\Games\\Tessarine\\Tessarine.exe";
    const Text kSystem = u"C:\\windows\\system32\\kernel32.dll";
    const Case cases[] = {
        {"own folder", kGames, Outcome::Deleted, kGames},
        {"Program Files, short name", u"C:\\PROGRA~1\\Tessarine\\Tessarine.exe", Outcome::Deleted,
         u"C:\\Program Files\\Tessarine\\Tessarine.exe"},
        {"own profile", u"C:\\users\\root\\AppData\\Local\\Programs\\Tessarine\\Tessarine.exe",
         Outcome::Deleted, u"C:\\users\\root\\AppData\\Local\\Programs\\Tessarine\\Tessarine.exe"},
        {"Cyrillic and spaces", u"c:\\игры\\мой tessarine\\TESSARINE.EXE", Outcome::Deleted,
         u"C:\\Игры\\Мой Tessarine\\Tessarine.exe"},
        {"& ^ ( )", u"C:\\Games\\Tessarine & Co (^1)\\Tessarine.exe", Outcome::Deleted,
         u"C:\\Games\\Tessarine & Co (^1)\\Tessarine.exe"},
        {"read-only", u"C:\\Games\\ReadOnly\\Tessarine.exe", Outcome::Deleted,
         u"C:\\Games\\ReadOnly\\Tessarine.exe"},
        // No check can tell another program's own file outside the refused areas.
        {"another program's, outside the areas", u"C:\\Program Files\\OtherApp\\other.exe",
         Outcome::Deleted, u"C:\\Program Files\\OtherApp\\other.exe"},

        {"a system file", kSystem, Outcome::Refused, kSystem},
        {"a system file, odd case", u"C:\\WINDOWS\\System32\\KERNEL32.DLL", Outcome::Refused,
         kSystem},
        {"ProgramData by its short name", u"C:\\PROGRA~2\\Microsoft\\Crypto\\key.dat",
         Outcome::Refused, u"C:\\ProgramData\\Microsoft\\Crypto\\key.dat"},
        {"another user's", u"C:\\users\\Other\\Desktop\\tool.exe", Outcome::Refused,
         u"C:\\users\\Other\\Desktop\\tool.exe"},
        {"the default profile", u"C:\\users\\Default\\NTUSER.DAT", Outcome::Refused,
         u"C:\\users\\Default\\NTUSER.DAT"},
        {"the public profile", u"C:\\users\\Public\\Desktop\\Tessarine.lnk", Outcome::Refused,
         u"C:\\users\\Public\\Desktop\\Tessarine.lnk"},
        {"Config.Msi", u"C:\\Config.Msi\\1f2e.rbf", Outcome::Refused, u"C:\\Config.Msi\\1f2e.rbf"},
        {"a directory", u"C:\\Games\\Tessarine", Outcome::Refused, u"C:\\Games\\Tessarine"},
        {"a directory link", u"C:\\users\\root\\dirlink", Outcome::Refused,
         u"C:\\users\\root\\dirlink"},
        {"a file link: the launcher is no link", u"C:\\Games\\Tessarine\\run.exe", Outcome::Refused,
         kSystem},
        {"a junction above into a refused area", u"C:\\users\\root\\dirlink\\kernel32.dll",
         Outcome::Refused, kSystem},
        // Links above are followed; the file is judged where it lies.
        {"a junction above", u"C:\\users\\root\\j\\OtherApp\\other.exe", Outcome::Deleted,
         u"C:\\Program Files\\OtherApp\\other.exe"},
        {"a moved library", u"C:\\Library\\Tessarine\\Tessarine.exe", Outcome::Deleted,
         u"D:\\Library\\Tessarine\\Tessarine.exe"},
        {"compressed by the system", u"C:\\Games\\Packed\\Tessarine.exe", Outcome::Deleted,
         u"C:\\Games\\Packed\\Tessarine.exe"},
        {"deduplicated", u"C:\\Games\\Dedup\\Tessarine.exe", Outcome::Deleted,
         u"C:\\Games\\Dedup\\Tessarine.exe"},
        {"a cloud placeholder in cloud folders",
         u"C:\\users\\root\\OneDrive\\Tessarine\\Tessarine.exe", Outcome::Deleted,
         u"C:\\users\\root\\OneDrive\\Tessarine\\Tessarine.exe"},
        {"a loopback share", u"\\\\localhost\\C$\\Games\\Tessarine\\Tessarine.exe",
         Outcome::Refused, kGames},
        {"a stream suffix", kGames + u"::$DATA", Outcome::Refused, kGames},
        {"the long-path namespace", u"\\\\?\\" + kGames, Outcome::Refused, kGames},
        {"empty", u"", Outcome::Refused, u""},

        {"missing", u"C:\\Games\\Tessarine\\Gone.exe", Outcome::Failed, u""},
        {"an icon index after the path", kGames + u",0", Outcome::Failed, u""},
        {"held by a running launcher", u"C:\\Games\\Running\\Tessarine.exe", Outcome::InUse,
         u"C:\\Games\\Running\\Tessarine.exe"},
    };
    const auto before = files.nodes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        files.nodes = before;
        const Deletion result = actions.DeleteLauncher(c.displayIcon);
        EXPECT_EQ(Deleted(result), c.outcome == Outcome::Deleted);
        EXPECT_EQ(Refused(result), c.outcome == Outcome::Refused);
        // A refused path is taken as one that names no file: asked about once.
        EXPECT_EQ(CannotPass(c.displayIcon, result),
                  c.outcome == Outcome::Refused || c.outcome == Outcome::Failed);
        // What the path reaches is there, so a refusal comes from the checks,
        // not from a miss; it goes only when deleted, and nothing else does.
        EXPECT_EQ(before.count(c.file), c.file.empty() ? 0u : 1u);
        auto expected = PathsOf(before);
        if (c.outcome == Outcome::Deleted) expected.erase(c.file);
        EXPECT_EQ(Paths(), expected);
    }
}

// Every way the deletion can fail, and whether waiting for the launcher to
// end could change it: only a file in use is worth asking about again.
TEST_F(DeleteLauncherTest, OnlyAFileInUseIsWorthWaitingFor) {
    const Text kHeld = u"C:\\Games\\Held\\Tessarine.exe";
    const Text kRunning = u"C:\\Games\\Running\\Tessarine.exe";
    const Text kLocked = u"C:\\Games\\Locked\\Tessarine.exe";
    const Text kOwnImage = u"C:\\Games\\Tessarine\\TSUninstaller.exe";
    fakes::Node held;
    held.deletionError = uninstall::kErrorSharingViolation;
    files.Add(kHeld, held);
    fakes::Node locked;
    locked.deletionError = uninstall::kErrorAccessDenied;
    files.Add(kLocked, locked);
    fakes::Node ownImage;  // the program holds its image without delete sharing
    ownImage.deletionError = uninstall::kErrorSharingViolation;
    files.Add(kOwnImage, ownImage);
    files.notReady.insert(u'E');
    afterExit.image = kOwnImage;

    struct Case {
        const char* what;
        Text displayIcon;
        bool worthWaiting;
        std::uint32_t error;
    };
    const Case cases[] = {
        {"held open without delete sharing", kHeld, true, 32},
        {"a running image", kRunning, true, 5},
        {"no right to delete it", kLocked, false, 5},
        {"the program's own image", kOwnImage, false, 0},
        {"the program's own image, spelt otherwise", u"c:\\games\\tessarine\\TSUNINSTALLER.EXE",
         false, 0},
        {"a device that is not ready", u"E:\\Tessarine\\Tessarine.exe", false,
         fakes::kErrorNotReady},
        {"not found", u"C:\\Games\\Tessarine\\Gone.exe", false, uninstall::kErrorFileNotFound},
        {"refused", u"C:\\windows\\system32\\kernel32.dll", false, 0},
    };
    const auto before = Paths();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        const Deletion result = actions.DeleteLauncher(c.displayIcon);
        EXPECT_FALSE(Deleted(result));
        EXPECT_EQ(result.code, c.error);
        EXPECT_EQ(CannotPass(c.displayIcon, result), !c.worthWaiting);
        EXPECT_EQ(Paths(), before) << "a failed deletion removed something";
    }
    // The own image is never even asked to go.
    log.clear();
    EXPECT_TRUE(uninstall::Refused(actions.DeleteLauncher(kOwnImage)));
    EXPECT_THAT(log, testing::IsEmpty());
}

TEST(CannotPass, OnlyAFileInUseMayPass) {
    using Way = Deletion::Outcome;
    const auto Open = [](std::uint32_t code) { return Deletion{Way::OpenFailed, code}; };
    struct Case {
        const char* what;
        Text path;
        Deletion deletion;
        bool cannotPass;
    };
    const Case cases[] = {
        {"deleted", u"C:\\x", {Way::Deleted}, false},
        {"held open: the open for deletion shared nothing", u"C:\\x", Open(32), false},
        {"a running image: opened, its deletion refused", u"C:\\x", {Way::DeleteFailed, 5}, false},
        {"no right: the open for deletion refused", u"C:\\x", Open(5), true},
        {"not ready", u"C:\\x", Open(fakes::kErrorNotReady), true},
        {"not found", u"C:\\x", Open(uninstall::kErrorFileNotFound), true},
        {"no such folder", u"C:\\x", Open(uninstall::kErrorPathNotFound), true},
        {"a bad name", u"C:\\x", Open(fakes::kErrorInvalidName), true},
        {"a failure that reports no code", u"C:\\x", Open(0), true},
        {"refused", u"C:\\x", {Way::Refused}, true},
        {"empty", u"", Open(32), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CannotPass(c.path, c.deletion), c.cannotPass) << c.what;
    }
}

}  // namespace
