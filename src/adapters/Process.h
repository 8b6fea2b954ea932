#pragma once

// Starting a program by its full path, with nothing inherited but what is
// named, and without waiting for it.

#include <vector>

#include "base/Text.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace adapters {

using UniqueProcess = win::UniqueKernelHandle;

struct ProcessStart {
    Text application;  // full path; also the quoted first word of the command line
    Text arguments;    // what follows it on the command line (may be empty)
    Text directory;    // working directory, a full path
    int show = SW_SHOWMINNOACTIVE;
    std::vector<HANDLE> inherit;  // the only handles the child inherits
};

// CreateProcessW(application, "\"application\" arguments", no other handle
// inherited, STARTF_USESHOWWINDOW with `show`, the directory). Never waits.
// Returns the process handle, empty on failure.
UniqueProcess StartProcess(const ProcessStart& start);

// The same, with the child's first thread not yet running: it runs once
// the thread is resumed, and never when the process is ended first.
struct SuspendedProcess {
    UniqueProcess process;
    win::UniqueKernelHandle thread;
};
SuspendedProcess StartSuspended(const ProcessStart& start);

}  // namespace adapters
