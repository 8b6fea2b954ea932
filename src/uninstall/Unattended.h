#pragma once

// The unattended uninstall (/S): the two presses without a window, the
// outcome in the exit code.

#include <cstdint>
#include <optional>

#include "uninstall/Registration.h"
#include "uninstall/Removal.h"
#include "uninstall/RunLog.h"
#include "uninstall/ports/Clock.h"

namespace uninstall {

inline constexpr std::uint32_t kRetryIntervalMs = 1000;
inline constexpr std::uint32_t kRetryForMs = 30000;

// What the presses do, in their order and through their checks: the launcher
// (one removed already counts as removed), the record and the registration,
// then the game data and install folders and the shortcut, and the copy for
// a folder that holds the uninstaller; with no registration but a record of a
// clean-up left to do, that clean-up. While the launcher is in use the attempt
// is made again every second for up to 30 seconds. Gives kExitRemoved once
// nothing of the launcher's is left (what the checks refuse and a folder
// handed to the copy count as done), kExitNotRegistered when there is
// neither a registration nor a record, or kExitFailed for a launcher that
// stays (in use to the end, or one that waiting cannot remove), a report of
// the registry, and anything the clean-up leaves (a file in use, a folder
// that could not go), whose record then stays for a later run; nothing is
// removed after a failed attempt. (Running out of memory ends the process
// with kExitFailed before this returns.)
// With the place of a log, the log is opened there (RunLog::Open) and told
// each step, then the exit code. A log that lies inside a folder the run
// would remove, or that cannot be opened, gives kExitFailed with nothing done.
int RunUnattended(const RegistryFactory& registries, RemovalActions& actions, Clock& clock,
                  std::optional<RunLog::Place> log = std::nullopt);

}  // namespace uninstall
