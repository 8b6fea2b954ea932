#pragma once

#include <utility>

#include "base/Text.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"
#include "uninstall/WindowOps.h"

namespace uninstall {

// The two-press uninstall, driven by the bar's click and the timer's tick.
class UninstallFlow {
public:
    UninstallFlow(WindowOps& window, RegistryFactory registries, RemovalActions& actions)
        : window_(window), registries_(std::move(registries)), actions_(actions) {}

    // Before the window is shown: a record of a clean-up still to do and no
    // registration open the completion screen, where only the final clean-up
    // is left; anything else leaves the welcome screen of the form.
    void Start();
    void Panel1Click();
    void Timer1Timer();
    // Once the window has closed: removes the folders the final clean-up
    // holds and, when that clean-up ran and nothing it stands for is left (nor
    // handed to the copy), deletes the record.
    void RemoveHeldFolders();

    bool CompletionShown() const { return completionShown_; }
    const Text& InstallLocation() const { return installLocation_; }

private:
    enum class Outcome { Removed, Retry, GiveUp };

    Outcome RemovalAttempt();
    // What follows the launcher's removal: the record, then the registration,
    // then the removed screen and the timer.
    void GoOn(std::unique_ptr<Registry> registry, const Text& location);
    void FinalCleanup();

    WindowOps& window_;
    RegistryFactory registries_;
    RemovalActions& actions_;
    // The flow's state from one event to the next. The flow lives as long as
    // the main window, so for the whole run.
    bool completionShown_ = false;
    bool cleanupStarted_ = false;
    Text installLocation_;  // of the last attempt that read the entry, or of the record
};

}  // namespace uninstall
