#include "uninstall/Unattended.h"

#include <algorithm>

#include "uninstall/CommandLine.h"
#include "uninstall/Flow.h"

namespace uninstall {
namespace {

Attempt RemoveWhileInUse(const RegistryFactory& registries, RemovalActions& actions, Clock& clock) {
    const std::uint64_t deadline = clock.Milliseconds() + kRetryForMs;
    Attempt attempt = RemoveLauncher(registries, actions);
    for (std::uint64_t now = clock.Milliseconds();
         attempt.result == AttemptResult::InUse && now < deadline; now = clock.Milliseconds()) {
        clock.Sleep(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kRetryIntervalMs, deadline - now)));
        attempt = RemoveLauncher(registries, actions);
    }
    return attempt;
}

}  // namespace

int RunUnattended(const RegistryFactory& registries, RemovalActions& actions,
                  Clock& clock) noexcept {
    try {
        const Attempt attempt = RemoveWhileInUse(registries, actions, clock);
        if (attempt.result == AttemptResult::NotRegistered) return kExitNotRegistered;
        if (attempt.result != AttemptResult::Removed) return kExitFailed;
        // What a refused folder or a file in use leaves is reported by
        // nothing, as after the second press.
        actions.FinalCleanup(attempt.installLocation);
        actions.RemoveHeldFolders();
        return kExitRemoved;
    } catch (...) {
        return kExitFailed;
    }
}

}  // namespace uninstall
