#pragma once

// The system's known-folder manager (IKnownFolderManager).

#include <memory>

#include "uninstall/ports/Folders.h"

namespace adapters {

// The manager's list as it is when this is called. COM is initialised on
// this thread for as long as the result lives, where it is not yet.
std::unique_ptr<uninstall::KnownFolderManager> OpenKnownFolderManager();

}  // namespace adapters
