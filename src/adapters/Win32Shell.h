#pragma once

#include <memory>

#include "uninstall/Platform.h"

namespace adapters {

// Known folders, the protected folders, process start and the shell.
class Win32Shell : public uninstall::Shell {
public:
    base::Result<Text> Folder(uninstall::KnownFolder folder) override;
    std::vector<Text> ProtectedFolders() override;
    base::Result<Text> SystemDirectory() override;
    void Start(const uninstall::ProcessRequest& request) override;
    bool Elevated() override;
    base::Status OpenOnDesktop(const Text& address) override;
    void Execute(const uninstall::ShellRequest& request) override;
    uninstall::WineSide* Wine() override;

private:
    std::unique_ptr<uninstall::WineSide> wine_;
    bool wineAsked_ = false;
};

}  // namespace adapters
