#pragma once

#include <utility>

#include "base/Text.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"
#include "uninstall/WindowOps.h"

namespace uninstall {

// Process-wide state of the flow, for the whole run.
extern bool completionShown;
extern Text installLocation;

// The two-press uninstall, driven by the bar's click and the timer's tick.
class UninstallFlow {
public:
    UninstallFlow(WindowOps& window, RegistryFactory registries, RemovalActions& actions)
        : window_(window), registries_(std::move(registries)), actions_(actions) {}

    void Panel1Click();
    void Timer1Timer();

private:
    enum class Outcome { Removed, Retry, GiveUp };

    Outcome RemovalAttempt();
    void ShowWorkingScreen();
    void ShowWelcomeScreen();
    void FinalCleanup();

    WindowOps& window_;
    RegistryFactory registries_;
    RemovalActions& actions_;
};

}  // namespace uninstall
