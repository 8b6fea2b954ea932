#pragma once

// Starting a program by its full path, with nothing inherited but what is
// named, and without waiting for it.

#include "base/Text.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace win32 {

using UniqueProcess = win::UniqueKernelHandle;

struct ProcessStart {
    Text application;  // full path; also the quoted first word of the command line
    Text arguments;    // what follows it on the command line (may be empty)
    Text directory;    // working directory, a full path
    int show = SW_SHOWMINNOACTIVE;
    HANDLE inherit = nullptr;  // the one handle the child inherits, or none
};

// CreateProcessW(application, "\"application\" arguments", no other handle
// inherited, STARTF_USESHOWWINDOW with `show`, the directory). Never waits.
// Returns the process handle, empty on failure.
UniqueProcess StartProcess(const ProcessStart& start);

}  // namespace win32
