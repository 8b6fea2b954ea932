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
