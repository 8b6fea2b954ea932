#pragma once

#include "uninstall/LogonRemoval.h"

namespace adapters {

// The restart's pending deletions and the current user's own RunOnce key.
class Win32LaterRemoval : public uninstall::LaterRemoval {
public:
    base::Status AtRestart(const Text& path) override;
    // A plain text value (REG_SZ: nothing in it is expanded) under
    // HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce, which the
    // desktop runs at the user's next logon with the user's own rights.
    base::Status AtLogon(const uninstall::RunOnceValue& value) override;
};

}  // namespace adapters
