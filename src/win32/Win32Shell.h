#pragma once

#include "uninstall/Platform.h"

namespace win32 {

// Known folders, path normalisation and process start through the shell.
class Win32Shell : public uninstall::Shell {
public:
    std::optional<Text> Folder(uninstall::KnownFolder folder) override;
    // GetFullPathNameW's result without trailing separators (a drive root
    // keeps its own).
    std::optional<Text> FullPath(const Text& path) override;
    std::vector<Text> ProtectedFolders() override;
    Text SystemDirectory() override;
    void Execute(const uninstall::ShellRequest& request) override;
};

}  // namespace win32
