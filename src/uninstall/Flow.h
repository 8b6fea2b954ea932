#pragma once

#include <optional>
#include <utility>

#include "base/Text.h"
#include "uninstall/Cleanup.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"
#include "uninstall/ports/Window.h"

namespace uninstall {

// What one removal attempt came to.
enum class AttemptResult {
    Removed,        // the launcher deleted; the record written, then the registration deleted
    Gone,           // the launcher removed already (RemovalActions::LauncherGone)
    InUse,          // the launcher's file in use: it may pass once its program ends
    Stays,          // a launcher that waiting cannot remove
    NotRegistered,  // no registration could be opened
};

struct Attempt {
    AttemptResult result = AttemptResult::Stays;
    Text displayIcon;  // as the attempt read them
    Text installLocation;
    Deletion deletion;       // of the file displayIcon names
    bool forgotten = false;  // the registration went (ForgetRegistration)
};

// One removal attempt without the window: reads the registration afresh,
// deletes the launcher it names and, once that is gone, forgets the
// registration; tells a launcher removed already, whose registration each
// mode forgets in its own order (ForgetRegistration). It fails with the
// registry's report; the accessor is released on every way out. The presses
// and the unattended uninstall both go through it.
base::Result<Attempt> RemoveLauncher(const RegistryFactory& registries, RemovalActions& actions);

// What follows the launcher's removal: the record of the clean-up still to
// do, then the registration, which goes only once the record knows the
// install folder. A key that stays (DeleteKey failing) changes nothing: the
// launcher is gone, and the rest of the uninstall goes on. Gives whether the
// registration went.
bool ForgetRegistration(Registry& registry, const Text& installLocation);

// What a start finds: with a record of a clean-up still to do and no
// registration, the install folder the record names; nullopt otherwise. A
// hostile record is deleted on the way (ReadRecord).
std::optional<Text> CleanupLeftToDo(const RegistryFactory& registries);

// The two-press uninstall, driven by the bar's click and the timer's tick.
class UninstallFlow {
public:
    UninstallFlow(WindowOps& window, RegistryFactory registries, RemovalActions& actions)
        : window_(window),
          registries_(std::move(registries)),
          actions_(actions),
          cleanup_(actions, registries_) {}

    // Before the window is shown: a record of a clean-up still to do and no
    // registration open the completion screen, where only the final clean-up
    // is left; anything else leaves the welcome screen of the form.
    void Start();
    void Panel1Click();
    void Timer1Timer();
    // Once the window has closed, the end of the final clean-up (Cleanup::Finish).
    // What is left waits for the next start, on the completion screen.
    void Finish() { (void)cleanup_.Finish(); }

    bool CompletionShown() const { return completionShown_; }
    const Text& InstallLocation() const { return installLocation_; }

private:
    enum class Outcome { Removed, Retry, GiveUp };

    base::Result<Outcome> RemovalAttempt();
    // The launcher gone and the registration forgotten: the removed screen
    // and the timer.
    base::Status ShowRemoved();
    void FinalCleanup();

    WindowOps& window_;
    RegistryFactory registries_;
    RemovalActions& actions_;
    // The flow's state from one event to the next. The flow lives as long as
    // the main window, so for the whole run.
    bool completionShown_ = false;
    Text installLocation_;  // of the last attempt that read the entry, or of the record
    Cleanup cleanup_;
};

}  // namespace uninstall
