#pragma once

#include "uninstall/Platform.h"

namespace win32 {

// Known folders, the protected folders and process start through the shell.
class Win32Shell : public uninstall::Shell {
public:
    std::optional<Text> Folder(uninstall::KnownFolder folder) override;
    std::vector<Text> ProtectedFolders() override;
    Text SystemDirectory() override;
    void Execute(const uninstall::ShellRequest& request) override;
};

}  // namespace win32
