#include "uninstall/Unattended.h"

#include <algorithm>
#include <optional>

#include "uninstall/CommandLine.h"
#include "uninstall/Flow.h"

namespace uninstall {
namespace {

base::Result<Attempt> RemoveWhileInUse(const RegistryFactory& registries, RemovalActions& actions,
                                       Clock& clock) {
    const std::uint64_t deadline = clock.Milliseconds() + kRetryForMs;
    auto attempt = RemoveLauncher(registries, actions);
    for (std::uint64_t now = clock.Milliseconds();
         attempt && attempt->result == AttemptResult::InUse && now < deadline;
         now = clock.Milliseconds()) {
        clock.Sleep(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(kRetryIntervalMs, deadline - now)));
        attempt = RemoveLauncher(registries, actions);
    }
    return attempt;
}

// The install folder that the clean-up is left to remove after the
// launcher's attempt: the launcher's, once it is removed (or was removed
// already); nullopt when the attempt failed.
std::optional<Text> AfterAttempt(const RegistryFactory& registries, const Attempt& attempt) {
    if (attempt.result == AttemptResult::Removed) return attempt.installLocation;
    if (attempt.result != AttemptResult::Gone) return std::nullopt;
    ForgetRegistration(*registries(), attempt.installLocation);
    return attempt.installLocation;
}

}  // namespace

int RunUnattended(const RegistryFactory& registries, RemovalActions& actions, Clock& clock) {
    // As the window's start: a clean-up left to do, and no registration.
    auto folder = CleanupLeftToDo(registries);
    if (!folder) {
        const auto attempt = RemoveWhileInUse(registries, actions, clock);
        if (!attempt) return kExitFailed;  // a report of the registry
        folder = AfterAttempt(registries, *attempt);
        if (!folder) {
            return attempt->result == AttemptResult::NotRegistered ? kExitNotRegistered
                                                                   : kExitFailed;
        }
    }
    // A file in use or a folder that could not go keeps the record, for a
    // later run to finish; what the checks refuse counts as done.
    Cleanup cleanup(actions, registries);
    cleanup.Start(*folder);
    return cleanup.Finish() ? kExitRemoved : kExitFailed;
}

}  // namespace uninstall
