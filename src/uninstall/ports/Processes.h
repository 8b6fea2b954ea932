#pragma once

// Programs started by their full paths, and the process's own elevation.

#include "base/Text.h"

namespace uninstall {

inline constexpr int kShowMinNoActive = 7;

// A program started by its full path, never through the shell's associations,
// with nothing of this process inherited, and not waited for.
struct ProcessRequest {
    Text application;  // full path
    Text arguments;    // what follows the quoted path on the command line
    Text directory;    // working directory, a full path
    int show = kShowMinNoActive;

    bool operator==(const ProcessRequest&) const = default;
};

class Processes {
public:
    virtual ~Processes() = default;
    // Starts, never waits; the result is not used.
    virtual void Start(const ProcessRequest& request) = 0;
    // Whether this process runs with an elevated token (also when that cannot
    // be told): whatever the shell's associations start would run with it.
    virtual bool Elevated() = 0;
};

}  // namespace uninstall
