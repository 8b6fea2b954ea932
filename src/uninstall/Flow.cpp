#include "uninstall/Flow.h"

#include "uninstall/Texts.h"

namespace uninstall {

// The texts set at run time, from their list.
#define TSU_TEXT(name, text) const Text name = text;
#include "uninstall/Texts.inc"
#undef TSU_TEXT

std::optional<Text> CleanupLeftToDo(const RegistryFactory& registries) {
    auto registry = registries();
    const bool registered = registry->OpenKey(kEntryKey)->IsOpen();
    auto record = ReadRecord(*registry);
    if (registered) return std::nullopt;
    return record;
}

void UninstallFlow::Start() {
    const auto left = CleanupLeftToDo(registries_);
    if (!left) return;
    installLocation_ = *left;
    window_.ShowScreen(Screen::Completion);
    completionShown_ = true;
}

void UninstallFlow::Panel1Click() {
    if (completionShown_) {
        FinalCleanup();
        return;
    }
    // A report of the registry or the timer ends the attempt: the error
    // display, then the welcome screen, whose bar and close label work again.
    for (;;) {
        const auto outcome = RemovalAttempt();
        if (!outcome) {
            window_.ShowError(outcome.error());
            window_.ShowScreen(Screen::Welcome);
            return;
        }
        if (*outcome != Outcome::Retry) return;
    }
}

void UninstallFlow::Timer1Timer() {
    window_.ShowScreen(Screen::Completion);
    completionShown_ = true;
}

base::Result<Attempt> RemoveLauncher(const RegistryFactory& registries, RemovalActions& actions) {
    auto registry = registries();  // released on every way out, failures included
    Attempt attempt;
    bool registered = false;
    {
        // A key that cannot be opened reads both values as the empty text.
        const auto entry = registry->OpenKey(kEntryKey);
        registered = entry->IsOpen();
        TSU_ASSIGN(Text displayIcon, entry->ReadString(kDisplayIcon));
        TSU_ASSIGN(Text installLocation, entry->ReadString(kInstallLocation));
        attempt.displayIcon = RegisteredPath(std::move(displayIcon));
        attempt.installLocation = RegisteredPath(std::move(installLocation));
    }

    attempt.deletion = actions.DeleteLauncher(attempt.displayIcon);
    if (Deleted(attempt.deletion)) {
        attempt.forgotten = ForgetRegistration(*registry, attempt.installLocation);
        attempt.result = AttemptResult::Removed;
    } else if (!registered) {
        attempt.result = AttemptResult::NotRegistered;
    } else if (actions.LauncherGone(attempt.displayIcon, attempt.deletion)) {
        attempt.result = AttemptResult::Gone;
    } else {
        attempt.result = CannotPass(attempt.displayIcon, attempt.deletion) ? AttemptResult::Stays
                                                                           : AttemptResult::InUse;
    }
    return attempt;
}

bool ForgetRegistration(Registry& registry, const Text& installLocation) {
    return WriteRecord(registry, installLocation) && registry.DeleteKey(kEntryKey);
}

base::Result<UninstallFlow::Outcome> UninstallFlow::RemovalAttempt() {
    window_.ShowScreen(Screen::Working);
    TSU_ASSIGN(const Attempt attempt, RemoveLauncher(registries_, actions_));
    installLocation_ = attempt.installLocation;
    if (attempt.result == AttemptResult::Removed) {
        TSU_TRY(ShowRemoved());
        return Outcome::Removed;
    }
    window_.ShowMessage(kLauncherRunningMessage);
    // A launcher whose file is no longer there is removed already: the
    // uninstall goes on, so that the registration never stays for ever.
    if (attempt.result == AttemptResult::Gone) {
        (void)ForgetRegistration(*registries_(), attempt.installLocation);
        TSU_TRY(ShowRemoved());
        return Outcome::Removed;
    }
    // Waiting cannot bring back an executable that is not there: offer the
    // welcome screen again instead of asking for ever.
    if (attempt.result != AttemptResult::InUse) {
        window_.ShowScreen(Screen::Welcome);
        return Outcome::GiveUp;
    }
    return Outcome::Retry;
}

base::Status UninstallFlow::ShowRemoved() {
    window_.ShowScreen(Screen::Removed);
    return window_.EnableTimer();
}

void UninstallFlow::FinalCleanup() {
    const Text folder = installLocation_;
    cleanup_.Start(folder);
    window_.Close();
}

}  // namespace uninstall
