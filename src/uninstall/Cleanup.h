#pragma once

// The final clean-up of one run, from its start to its end, in one object
// owned by the run's mode (the flow of the two presses, or the unattended
// run): the install folder it stands for, the folders it holds for their
// removal once the window has closed, and whether one went to the copy.

#include <memory>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"

namespace uninstall {

class Cleanup {
public:
    // registries is asked only by a clean-up that was started, for the
    // record; a log, when given, is told every step.
    Cleanup(RemovalActions& actions, RegistryFactory registries, RunLog* log = nullptr)
        : actions_(actions), registries_(std::move(registries)), log_(log) {}

    // Judges the game data folder and the install folder and holds each one
    // that may go (one that holds the program's own image goes to the copy),
    // then deletes the desktop shortcut. Nothing is reported.
    void Start(const Text& installLocation);
    bool Started() const { return location_.has_value(); }
    // Judges one folder and holds it as Start does; gives whether it went to
    // the copy. what names it in the log.
    bool Take(const Text& folder, const char* what = "folder");
    // Removes the folders it holds, through their handles: a large tree
    // never holds the window open. Once started, when nothing it stands for
    // stayed by a failure nor went to the copy, the record of the clean-up
    // goes too. Gives whether it is done: nothing it stands for is left but
    // what the checks refuse and what went to the copy, which finishes it.
    [[nodiscard]] bool Finish();

private:
    RemovalActions& actions_;
    RegistryFactory registries_;
    RunLog* log_;
    std::optional<Text> location_;  // once started
    struct Held {
        std::unique_ptr<OpenedFile> folder;
        const char* what;
        Text path;
    };
    std::vector<Held> held_;
    bool handedOver_ = false;
    // Something it stands for stayed by a failure (in use, no right, a
    // drive not ready), not by a check: a later run may take it.
    bool left_ = false;
};

}  // namespace uninstall
