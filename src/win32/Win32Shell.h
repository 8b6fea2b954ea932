#pragma once

#include "uninstall/Platform.h"

namespace win32 {

// Known folders, path normalisation, process start and the shell.
class Win32Shell : public uninstall::Shell {
public:
    std::optional<Text> Folder(uninstall::KnownFolder folder) override;
    // GetFullPathNameW's result without trailing separators (a drive root
    // keeps its own).
    std::optional<Text> FullPath(const Text& path) override;
    std::vector<Text> ProtectedFolders() override;
    Text SystemDirectory() override;
    Text WindowsDirectory() override;
    void Start(const uninstall::ProcessRequest& request) override;
    bool Elevated() override;
    bool OpenOnDesktop(const Text& address) override;
    void Execute(const uninstall::ShellRequest& request) override;
};

}  // namespace win32
