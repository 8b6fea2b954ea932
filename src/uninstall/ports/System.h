#pragma once

// The system as the uninstall reaches it, each concern through a port of its
// own (this folder); src/adapters implements them over Win32, the host tests
// fake them.

#include "uninstall/ports/AfterExit.h"
#include "uninstall/ports/Desktop.h"
#include "uninstall/ports/Files.h"
#include "uninstall/ports/Folders.h"
#include "uninstall/ports/Processes.h"
#include "uninstall/ports/Wine.h"

namespace uninstall {

struct System {
    FileSystem& files;
    Folders& folders;
    Processes& processes;
    DesktopShell& desktop;
    WineSide* wine = nullptr;        // under Wine only
    AfterExit* afterExit = nullptr;  // the copy's hand-over; null: none
};

}  // namespace uninstall
