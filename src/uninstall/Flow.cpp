#include "uninstall/Flow.h"

#include "uninstall/Texts.h"

namespace uninstall {

// Defined once here rather than in the headers: each including file would
// otherwise construct and destroy its own copy.
const Text kEntryKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessarine";
const Text kDisplayIcon = u"DisplayIcon";
const Text kInstallLocation = u"InstallLocation";

// The texts set at run time, from their list.
#define TSU_TEXT(name, text) const Text name = text;
#include "uninstall/Texts.inc"
#undef TSU_TEXT

void UninstallFlow::Panel1Click() {
    if (completionShown_) {
        FinalCleanup();
        return;
    }
    // A report of the registry or the timer ends the attempt: the error
    // display, then the welcome screen, whose bar and close label work again.
    try {
        while (RemovalAttempt() == Outcome::Retry) {
        }
    } catch (...) {
        window_.ShowError(std::current_exception());
        window_.ShowScreen(Screen::Welcome);
    }
}

void UninstallFlow::Timer1Timer() {
    window_.ShowScreen(Screen::Completion);
    completionShown_ = true;
}

Attempt RemoveLauncher(const RegistryFactory& registries, RemovalActions& actions) {
    auto registry = registries();  // released on every way out, exceptions included
    const bool registered = registry->OpenKey(kEntryKey, false);
    const Text displayIcon = registry->ReadString(kDisplayIcon);
    Attempt attempt;
    attempt.installLocation = registry->ReadString(kInstallLocation);
    registry->CloseKey();

    const DeleteResult deleted = actions.DeleteLauncher(displayIcon);
    if (deleted.deleted) {
        // A key that stays (DeleteKey false) changes nothing: the launcher is
        // gone, and the rest of the uninstall goes on.
        registry->DeleteKey(kEntryKey);
        attempt.result = AttemptResult::Removed;
    } else if (!registered) {
        attempt.result = AttemptResult::NotRegistered;
    } else {
        attempt.result =
            CannotPass(displayIcon, deleted) ? AttemptResult::Stays : AttemptResult::InUse;
    }
    return attempt;
}

UninstallFlow::Outcome UninstallFlow::RemovalAttempt() {
    window_.ShowScreen(Screen::Working);
    const Attempt attempt = RemoveLauncher(registries_, actions_);
    installLocation_ = attempt.installLocation;
    if (attempt.result == AttemptResult::Removed) {
        window_.ShowScreen(Screen::Removed);
        window_.EnableTimer();
        return Outcome::Removed;
    }
    window_.ShowMessage(kLauncherRunningMessage);
    // Waiting cannot bring back an executable that is not there: offer the
    // welcome screen again instead of asking for ever.
    if (attempt.result != AttemptResult::InUse) {
        window_.ShowScreen(Screen::Welcome);
        return Outcome::GiveUp;
    }
    return Outcome::Retry;
}

void UninstallFlow::FinalCleanup() {
    const Text folder = installLocation_;
    actions_.FinalCleanup(folder);
    window_.Close();
}

}  // namespace uninstall
