#pragma once

#include <utility>

#include "base/Text.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"
#include "uninstall/WindowOps.h"

namespace uninstall {

// What one removal attempt came to.
enum class AttemptResult {
    Removed,        // the launcher deleted, then the registration
    InUse,          // the launcher's file in use: it may pass once its program ends
    Stays,          // a launcher that waiting cannot remove
    NotRegistered,  // no registration could be opened
};

struct Attempt {
    AttemptResult result = AttemptResult::Stays;
    Text installLocation;  // as the attempt read it
};

// One removal attempt without the window: reads the registration afresh,
// deletes the launcher it names and, once that is gone, the registration.
// A report of the registry is raised; the accessor is released on every way
// out. The presses and the unattended uninstall both go through it.
Attempt RemoveLauncher(const RegistryFactory& registries, RemovalActions& actions);

// The two-press uninstall, driven by the bar's click and the timer's tick.
class UninstallFlow {
public:
    UninstallFlow(WindowOps& window, RegistryFactory registries, RemovalActions& actions)
        : window_(window), registries_(std::move(registries)), actions_(actions) {}

    void Panel1Click();
    void Timer1Timer();

    bool CompletionShown() const { return completionShown_; }
    const Text& InstallLocation() const { return installLocation_; }

private:
    enum class Outcome { Removed, Retry, GiveUp };

    Outcome RemovalAttempt();
    void FinalCleanup();

    WindowOps& window_;
    RegistryFactory registries_;
    RemovalActions& actions_;
    // The flow's state from one event to the next. The flow lives as long as
    // the main window, so for the whole run.
    bool completionShown_ = false;
    Text installLocation_;  // of the last attempt that read the entry
};

}  // namespace uninstall
