#pragma once

// The executable's own start-up (Startup.cpp), in place of the C run-time's:
// the global constructors, then Main, then what was registered to run at
// exit, and the end of the process with Main's result as its exit code.

namespace app {

// The program (Main.cpp). It reads its command line with GetCommandLineW.
int Main();

}  // namespace app
