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

void UninstallFlow::Start() {
    auto registry = registries_();
    const bool registered = registry->OpenKey(kEntryKey, false);
    registry->CloseKey();
    const auto record = ReadRecord(*registry);
    if (registered || !record) return;
    installLocation_ = *record;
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

UninstallFlow::Outcome UninstallFlow::RemovalAttempt() {
    window_.ShowScreen(Screen::Working);
    auto registry = registries_();  // released on every way out, exceptions included
    registry->OpenKey(kEntryKey, false);
    const Text displayIcon = registry->ReadString(kDisplayIcon);
    const Text location = registry->ReadString(kInstallLocation);
    installLocation_ = location;
    registry->CloseKey();

    const DeleteResult deleted = actions_.DeleteLauncher(displayIcon);
    if (deleted.deleted) {
        GoOn(std::move(registry), location);
        return Outcome::Removed;
    }
    registry.reset();
    window_.ShowMessage(kLauncherRunningMessage);
    // A launcher whose file is no longer there is removed already: the
    // uninstall goes on, so that the registration never stays for ever.
    if (actions_.LauncherGone(displayIcon, deleted)) {
        GoOn(registries_(), location);
        return Outcome::Removed;
    }
    // Waiting cannot bring back an executable that is not there: offer the
    // welcome screen again instead of asking for ever.
    if (CannotPass(displayIcon, deleted)) {
        window_.ShowScreen(Screen::Welcome);
        return Outcome::GiveUp;
    }
    return Outcome::Retry;
}

void UninstallFlow::GoOn(std::unique_ptr<Registry> registry, const Text& location) {
    // The registration goes only once the record knows the install folder. A
    // key that stays (DeleteKey false) changes nothing: the launcher is gone,
    // and the rest of the uninstall goes on.
    if (WriteRecord(*registry, location)) registry->DeleteKey(kEntryKey);
    registry.reset();
    window_.ShowScreen(Screen::Removed);
    window_.EnableTimer();
}

void UninstallFlow::FinalCleanup() {
    const Text folder = installLocation_;
    cleanupStarted_ = true;
    actions_.FinalCleanup(folder);
    window_.Close();
}

void UninstallFlow::RemoveHeldFolders() {
    actions_.RemoveHeldFolders();
    // Whatever is left, or goes to the copy, keeps the record for the next run.
    if (!cleanupStarted_ || actions_.HandedOver() || actions_.AnythingLeft(installLocation_)) {
        return;
    }
    DeleteRecord(*registries_());
}

}  // namespace uninstall
