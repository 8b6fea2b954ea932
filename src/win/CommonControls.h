#pragma once

// The common controls of version 6 (the themed progress bar, the message
// boxes' buttons), bound once the program runs rather than by the process's
// manifest: a dependency there is resolved before the first statement, and a
// "<program>.local" folder beside the executable is probed for it.

#include "win/Win.h"

namespace win {

// For the rest of the thread's life, activates the context made from the
// module's own manifest resource (the dependency alone), whose application
// name and private assembly folder lie in the system directory; then loads
// the common controls through it and registers the progress bar's class.
// Without such a context, the system directory's own version is used. Call
// after RestrictLoadingAndEnterSystemDirectory. Gives whether the context is
// active.
bool UseCommonControls(HMODULE module, WORD manifestResource);

}  // namespace win
