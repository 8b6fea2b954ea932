#pragma once

#include "base/Text.h"

namespace uninstall {

// The texts the flow shows, defined in Flow.cpp.
extern const Text kLauncherRunningMessage;
extern const Text kCompletedCaption;
extern const Text kThanksCaption;
extern const Text kCloseCaption;

inline constexpr int kProgressFull = 100;

}  // namespace uninstall
