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
std::optional<Text> AfterAttempt(const RegistryFactory& registries, Attempt& attempt) {
    if (attempt.result == AttemptResult::Removed) return attempt.installLocation;
    if (attempt.result != AttemptResult::Gone) return std::nullopt;
    attempt.forgotten = ForgetRegistration(*registries(), attempt.installLocation);
    return attempt.installLocation;
}

// The folders a run would remove, as the registration or the record names
// them: whether the log lies inside one of them.
bool LogInsideRemovedFolder(const RegistryFactory& registries, RemovalActions& actions,
                            const Text& log, const std::optional<Text>& recorded) {
    std::optional<Text> install = recorded;
    if (!install) {
        auto registry = registries();
        const auto entry = registry->OpenKey(kEntryKey);
        if (auto read = entry->ReadString(kInstallLocation)) install = RegisteredPath(*read);
    }
    const SameName same = actions.SameNames();
    for (const auto& folder : {install, actions.GameDataFolder()}) {
        if (!folder) continue;
        const Resolved judged = actions.JudgeFolder(*folder);
        if (judged && LiesInside(log, judged->path, same)) return true;
    }
    return false;
}

void LogAttempt(RunLog& log, const Attempt& attempt) {
    const Text entry = kUserHive + kEntryKey;
    switch (attempt.result) {
        case AttemptResult::Removed:
            log.Removed("launcher", attempt.displayIcon);
            break;
        case AttemptResult::Gone:
            log.Step("launcher", "removed already", attempt.displayIcon);
            break;
        case AttemptResult::InUse:
            log.Kept("launcher", attempt.displayIcon, "in use for 30 s of retries");
            return;
        case AttemptResult::Stays:
            if (Refused(attempt.deletion)) {
                log.Kept("launcher", attempt.displayIcon, RuleText(attempt.deletion.rule));
            } else {
                log.Kept("launcher", attempt.displayIcon, RunLog::Failure(attempt.deletion.code));
            }
            return;
        case AttemptResult::NotRegistered:
            log.Step("registration", "not there", entry);
            return;
    }
    if (attempt.forgotten) {
        log.Removed("registration", entry);
    } else {
        log.Kept("registration", entry, "the record of the clean-up could not be written");
    }
}

int Run(const RegistryFactory& registries, RemovalActions& actions, Clock& clock, RunLog* log,
        std::optional<Text> folder) {
    if (folder) {
        if (log) log->Step("clean-up", "left by an earlier run, of", *folder);
    } else {
        auto attempt = RemoveWhileInUse(registries, actions, clock);
        if (!attempt) {  // a report of the registry
            if (log) log->Line({"the registration cannot be read: ", attempt.error().Message()});
            return kExitFailed;
        }
        folder = AfterAttempt(registries, *attempt);
        if (log) LogAttempt(*log, *attempt);
        if (!folder) {
            return attempt->result == AttemptResult::NotRegistered ? kExitNotRegistered
                                                                   : kExitFailed;
        }
    }
    // A file in use or a folder that could not go keeps the record, for a
    // later run to finish; what the checks refuse counts as done.
    Cleanup cleanup(actions, registries, log);
    cleanup.Start(*folder);
    return cleanup.Finish() ? kExitRemoved : kExitFailed;
}

}  // namespace

int RunUnattended(const RegistryFactory& registries, RemovalActions& actions, Clock& clock,
                  std::optional<RunLog::Place> place) {
    // As the window's start: a clean-up left to do, and no registration.
    auto folder = CleanupLeftToDo(registries);
    if (!place) return Run(registries, actions, clock, nullptr, std::move(folder));
    // Nothing is written, not even the log, before its place is known to be safe.
    if (LogInsideRemovedFolder(registries, actions, place->Path(), folder)) return kExitFailed;
    auto log = RunLog::Open(actions.Files(), *std::move(place));
    if (!log) return kExitFailed;
    log->Line({"unattended uninstall"});
    const int code = Run(registries, actions, clock, &*log, std::move(folder));
    log->Line({"exit code ", base::Decimal(code)});
    return code;
}

}  // namespace uninstall
