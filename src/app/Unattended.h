#pragma once

#include "uninstall/CommandLine.h"

// The run of an unattended start (ReadStartMode other than Window): no
// window and no message box; gives the exit code.
int RunUnattendedStart(uninstall::StartMode mode);
