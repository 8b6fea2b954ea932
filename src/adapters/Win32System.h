#pragma once

// The uninstall's ports over Win32, each concern its own class, and the
// system of a run that holds them all.

#include <memory>

#include "adapters/Win32FileSystem.h"
#include "uninstall/ports/System.h"

namespace adapters {

// The known folders by SHGetKnownFolderPath, the system's own list of them,
// the 64-bit Program Files folders of a 32-bit process on 64-bit Windows,
// the temporary folder and the system directory.
class Win32Folders final : public uninstall::Folders {
public:
    base::Result<Text> Folder(uninstall::KnownFolder folder) override;
    // The manager as its list is now; the one asked for before goes.
    base::Result<uninstall::KnownFolderManager*> KnownFolders() override;
    std::vector<Text> SixtyFourBitProgramFolders() override;
    base::Result<Text> TemporaryFolder() override;
    base::Result<Text> SystemDirectory() override;

private:
    std::unique_ptr<uninstall::KnownFolderManager> manager_;
};

// Programs started by their full paths (CreateProcessW), and the token's elevation.
class Win32Processes final : public uninstall::Processes {
public:
    void Start(const uninstall::ProcessRequest& request) override;
    bool Elevated() override;
};

// The desktop shell's window, and the shell's associations.
class Win32Desktop final : public uninstall::DesktopShell {
public:
    base::Status OpenOnDesktop(const Text& address) override;
    void Execute(const uninstall::ShellRequest& request) override;
};

// Every port of a run over Win32; Wine's side only under Wine.
class Win32System {
public:
    Win32System();
    ~Win32System();
    Win32System(const Win32System&) = delete;
    Win32System& operator=(const Win32System&) = delete;

    // afterExit, when given, takes over a folder that holds the program's own image.
    uninstall::System Get(uninstall::AfterExit* afterExit = nullptr);

    Win32FileSystem files;
    Win32Folders folders;
    Win32Processes processes;
    Win32Desktop desktop;
    std::unique_ptr<uninstall::WineSide> wine;  // null on Windows
};

}  // namespace adapters
