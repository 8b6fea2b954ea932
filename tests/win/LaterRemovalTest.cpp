// The removal of a standard user's copy at the next logon: the value under
// the user's own RunOnce key, and its command run as the logon runs it. Under
// Wine every process is elevated and the restart's deletion is never refused,
// so the value is written here by calling it directly.

#include <gtest/gtest.h>

#include "Support.h"
#include "uninstall/LogonRemoval.h"
#include "win/Folders.h"
#include "adapters/LaterRemoval.h"

namespace {

using wintest::Exists;
using wintest::ScratchFolder;
using wintest::Utf8;

const Text kRunOnce = u"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// As a standard user's: the restart's deletion refused.
class StandardUsersLaterRemoval : public adapters::Win32LaterRemoval {
public:
    base::Status AtRestart(const Text&) override {
        return base::Error::System(ERROR_ACCESS_DENIED);
    }
};

class LaterRemovalTest : public testing::Test {
protected:
    void SetUp() override {
        wintest::RequireSealedPrefix();
        const auto system = win::SystemDirectory();
        ASSERT_TRUE(system);
        system_ = *system;
    }

    // A private folder as the copy leaves it, and a file beside it.
    Text MakeCopysFolder(const Text& parent) {
        const Text folder = parent + u"\\TSU-000004d20a1b2c3d-00";
        wintest::MakeFolders(folder + u"\\sub");
        wintest::WriteTextFile(folder + u"\\TSUninstaller.exe", "MZ");
        wintest::WriteTextFile(folder + u"\\sub\\left.txt", "left");
        ::SetFileAttributesW(win::W(folder + u"\\TSUninstaller.exe"), FILE_ATTRIBUTE_READONLY);
        wintest::WriteTextFile(parent + u"\\keep.txt", "keep");
        return folder;
    }

    // The value's text, when it is stored as REG_SZ is: whole characters,
    // its terminating null and no other.
    std::optional<Text> StoredCommand(const Text& name) {
        const auto raw = wintest::ReadRawValue(HKEY_CURRENT_USER, kRunOnce, name);
        if (!raw || raw->type != REG_SZ || raw->data.size() < 2 || raw->data.size() % 2 != 0) {
            return std::nullopt;
        }
        Text command(reinterpret_cast<const char16_t*>(raw->data.data()), raw->data.size() / 2);
        if (command.back() != u'\0') return std::nullopt;
        command.pop_back();
        if (command.find(u'\0') != Text::npos) return std::nullopt;
        return command;
    }

    // What the logon does with a RunOnce value: the whole text as the command
    // line, the program the quoted path at its start.
    void RunAsTheLogonDoes(const Text& command) {
        Text line = command;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(nullptr, win::W(line), nullptr, nullptr, FALSE,
                                     CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process));
        ::CloseHandle(process.hThread);
        const wintest::UniqueWinHandle owned(process.hProcess);
        EXPECT_EQ(wintest::WaitForExit(owned.get()), DWORD{0});
    }

    void DeleteValue(const Text& name) {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, win::W(kRunOnce), 0, KEY_SET_VALUE, &key) ==
            ERROR_SUCCESS) {
            ::RegDeleteValueW(key, win::W(name));
            ::RegCloseKey(key);
        }
    }

    Text system_;
    ScratchFolder scratch_{u"later"};
};

TEST_F(LaterRemovalTest, TheLogonValueRemovesThePrivateFolderAndNothingBesideIt) {
    for (const Text& parent : {scratch_ / u"Temp", scratch_ / u"Ёжик & Co (^1)!;,=\\Temp"}) {
        SCOPED_TRACE(Utf8(parent));
        const Text folder = MakeCopysFolder(parent);
        const auto value = uninstall::LogonRemoval(system_, folder);
        ASSERT_TRUE(value);
        ASSERT_TRUE(adapters::Win32LaterRemoval().AtLogon(*value));
        EXPECT_EQ(StoredCommand(value->name), value->command);

        RunAsTheLogonDoes(value->command);
        EXPECT_FALSE(Exists(folder)) << "the private folder is still there";
        EXPECT_EQ(wintest::ReadTextFile(parent + u"\\keep.txt"), "keep");
        DeleteValue(value->name);
    }
}

TEST_F(LaterRemovalTest, OnlyAStandardUsersCopyWritesTheValue) {
    const Text folder = MakeCopysFolder(scratch_ / u"Temp");
    const Text image = folder + u"\\TSUninstaller.exe";
    const auto value = uninstall::LogonRemoval(system_, folder);
    ASSERT_TRUE(value);
    StandardUsersLaterRemoval later;

    EXPECT_FALSE(uninstall::ScheduleCopyRemoval(later, true, system_, image, folder));
    EXPECT_EQ(StoredCommand(value->name), std::nullopt) << "an elevated copy wrote the value";

    EXPECT_TRUE(uninstall::ScheduleCopyRemoval(later, false, system_, image, folder));
    EXPECT_EQ(StoredCommand(value->name), value->command);
    DeleteValue(value->name);
}

}  // namespace
