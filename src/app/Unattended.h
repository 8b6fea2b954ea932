#pragma once

#include "uninstall/CommandLine.h"

// The first step of an unattended start: the system shows no box (a drive
// without its medium, a crash), and a failure that cannot be reported
// otherwise (a crash, a failed allocation, the run-time's own failure) ends
// the process with kExitFailed.
void ReportFailuresByExitCode();

// The run of an unattended start (ReadStart's mode other than Window), after
// ReportFailuresByExitCode: no window and no message box, the log when one
// is asked for; gives the exit code.
int RunUnattendedStart(const uninstall::StartRequest& request);
