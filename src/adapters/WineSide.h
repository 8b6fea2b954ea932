#pragma once

// Wine's side of things, for a program that runs under Wine.

#include <memory>

#include "uninstall/ports/Wine.h"

namespace adapters {

// Wine's environment and its drives' Unix paths; nullptr on Windows (no
// wine_get_version in ntdll).
std::unique_ptr<uninstall::WineSide> OpenWineSide();

}  // namespace adapters
