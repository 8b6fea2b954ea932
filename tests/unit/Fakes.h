#pragma once

// Recording fakes of the window, the registry, the file system and the shell.
// Each fake writes what it is asked into one shared log, so a test reads as
// the ordered list of what the program does.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Utf8.h"
#include "base/Text.h"
#include "uninstall/Platform.h"
#include "uninstall/Registration.h"
#include "uninstall/WindowOps.h"
#include "vcl/Exceptions.h"

namespace fakes {

using uninstall::Control;

using testkit::Utf8;

using Log = std::vector<std::string>;

class FakeWindow : public uninstall::WindowOps {
public:
    explicit FakeWindow(Log& log) : log_(log) {}

    void SetVisible(Control control, bool visible) override;
    void SetCaption(Control control, const Text& caption) override;
    void SetProgressPosition(int position) override;
    void EnableTimer() override;
    void ShowMessage(const Text& message) override;
    void Close() override { log_.push_back("close"); }
    uninstall::WindowHandle Handle() override { return kHandle; }

    static constexpr uninstall::WindowHandle kHandle = 0x1234;
    // Called while a message is up, as the user would act before dismissing it.
    std::function<void()> onMessage;
    bool timerFails = false;

private:
    Log& log_;
};

// A value as the real accessor sees it: a text, or one that fails to read.
struct Value {
    Text text;
    std::optional<Text> failure = std::nullopt;  // the message ReadString raises
};

// An in-memory hive of keys and their values.
struct Hive {
    std::map<Text, std::map<Text, Value>> keys;
    bool Has(const Text& key) const { return keys.count(key) != 0; }
};

class FakeRegistry : public uninstall::Registry {
public:
    FakeRegistry(Hive& hive, Log& log) : hive_(hive), log_(log) {}
    ~FakeRegistry() override;

    bool OpenKey(const Text& key, bool canCreate) override;
    Text ReadString(const Text& name) override;
    void CloseKey() override;
    bool DeleteKey(const Text& key) override;

private:
    Hive& hive_;
    Log& log_;
    std::optional<Text> current_;
};

struct File {
    std::uint32_t attributes = 0x20;
    bool held = false;  // a running process executes it
};

class FakeFileSystem : public uninstall::FileSystem {
public:
    explicit FakeFileSystem(Log& log) : log_(log) {}

    bool Delete(const Text& path) override;
    std::uint32_t LastError() override { return lastError; }
    void SetLastError(std::uint32_t code) override { lastError = code; }
    std::optional<std::uint32_t> Attributes(const Text& path) override;
    bool RemoveDir(const Text& path) override;

    std::map<Text, File> files;
    std::uint32_t lastError = 0;
    std::optional<std::uint32_t> removeDirError;

private:
    Log& log_;
};

class FakeShell : public uninstall::Shell {
public:
    explicit FakeShell(Log& log) : log_(log) {}

    std::optional<Text> Folder(uninstall::KnownFolder folder) override;
    std::optional<Text> FullPath(const Text& path) override;
    std::vector<Text> ProtectedFolders() override { return protectedFolders; }
    Text SystemDirectory() override { return u"C:\\windows\\system32"; }
    void Execute(const uninstall::ShellRequest& request) override;

    std::map<uninstall::KnownFolder, Text> folders{
        {uninstall::KnownFolder::RoamingAppData, u"C:\\users\\root\\AppData\\Roaming"},
        {uninstall::KnownFolder::Desktop, u"C:\\users\\root\\Desktop"},
    };
    std::vector<Text> protectedFolders{
        u"C:\\windows",
        u"C:\\windows\\system32",
        u"C:\\Program Files",
        u"C:\\ProgramData",
        u"C:\\users\\root",
        u"C:\\users\\root\\Desktop",
        u"C:\\users\\root\\Documents",
        u"C:\\users\\root\\AppData\\Roaming",
        u"C:\\users\\root\\AppData\\Local",
        u"C:\\users\\Public",
        u"C:\\users\\root\\AppData\\Local\\Temp",
    };
    Text currentDirectory = u"C:\\windows\\system32";
    std::vector<uninstall::ShellRequest> requests;

private:
    Log& log_;
};

}  // namespace fakes
