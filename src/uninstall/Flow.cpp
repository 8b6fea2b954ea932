#include "uninstall/Flow.h"

#include "uninstall/Texts.h"

namespace uninstall {

// Defined once here rather than in the headers: each including file would
// otherwise construct and destroy its own copy.
const Text kEntryKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessarine";
const Text kDisplayIcon = u"DisplayIcon";
const Text kInstallLocation = u"InstallLocation";

// The texts the flow shows, from their list.
#define TSU_TEXT(name, text) const Text name = text;
#include "uninstall/Texts.inc"
#undef TSU_TEXT

void UninstallFlow::Panel1Click() {
    if (completionShown) {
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
        ShowWelcomeScreen();
    }
}

void UninstallFlow::Timer1Timer() {
    window_.SetVisible(Control::Label3, true);
    window_.SetVisible(Control::Label4, true);
    window_.SetCaption(Control::Label3, kCompletedCaption);
    window_.SetCaption(Control::Label4, kThanksCaption);
    window_.SetVisible(Control::tsLink, true);
    window_.SetVisible(Control::ProgressBar1, false);
    window_.SetVisible(Control::Panel1, true);
    window_.SetCaption(Control::Panel1, kCloseCaption);
    completionShown = true;
}

UninstallFlow::Outcome UninstallFlow::RemovalAttempt() {
    ShowWorkingScreen();
    auto registry = registries_();  // released on every way out, exceptions included
    registry->OpenKey(kEntryKey, false);
    const Text displayIcon = registry->ReadString(kDisplayIcon);
    const Text location = registry->ReadString(kInstallLocation);
    installLocation = location;
    registry->CloseKey();

    const DeleteResult deleted = actions_.DeleteLauncher(displayIcon);
    if (deleted.deleted) {
        registry->DeleteKey(kEntryKey);
        registry.reset();
        window_.SetProgressPosition(kProgressFull);
        window_.SetVisible(Control::Label2, false);
        window_.EnableTimer();
        return Outcome::Removed;
    }
    registry.reset();
    window_.ShowMessage(kLauncherRunningMessage);
    // Waiting cannot bring back an executable that is not there: offer the
    // welcome screen again instead of asking for ever.
    if (CannotPass(displayIcon, deleted)) {
        ShowWelcomeScreen();
        return Outcome::GiveUp;
    }
    return Outcome::Retry;
}

void UninstallFlow::ShowWorkingScreen() {
    window_.SetVisible(Control::Panel1, false);
    window_.SetVisible(Control::Label1, false);
    window_.SetVisible(Control::Image1, false);
    window_.SetVisible(Control::ProgressBar1, true);
    window_.SetVisible(Control::Label3, false);
    window_.SetVisible(Control::Label4, false);
}

// As the form description has it, also after an attempt that had got as far
// as the full bar without its heading.
void UninstallFlow::ShowWelcomeScreen() {
    window_.SetVisible(Control::Panel1, true);
    window_.SetVisible(Control::Label1, true);
    window_.SetVisible(Control::Image1, true);
    window_.SetVisible(Control::Label2, true);
    window_.SetVisible(Control::ProgressBar1, false);
    window_.SetProgressPosition(0);
    window_.SetVisible(Control::Label3, true);
    window_.SetVisible(Control::Label4, true);
}

void UninstallFlow::FinalCleanup() {
    const Text folder = installLocation;
    actions_.FinalCleanup(folder);
    window_.Close();
}

}  // namespace uninstall
