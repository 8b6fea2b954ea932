#pragma once

// The uninstaller's own switches: the unattended uninstall that installers
// and package managers run. The copy's hand-over is read before these
// (AfterExit.h).

#include <optional>
#include <vector>

#include "base/Text.h"

namespace uninstall {

// The arguments after the program's name, split as CommandLineToArgvW splits
// a command line: the name up to the next double quote when it begins with
// one, else up to the first space or tab; then arguments between spaces and
// tabs, where double quotes group, 2n backslashes before a double quote give
// n and the quote groups, 2n+1 give n and a literal quote, and a doubled
// quote inside a group is a literal quote that ends the group.
std::vector<Text> SplitArguments(const Text& commandLine);

enum class StartMode {
    Window,          // no unattended switch: the window, as without arguments
    Unattended,      // no window, no message box; the outcome in the exit code
    UnknownArgument  // an unattended switch beside one that is not known: nothing done
};

struct StartRequest {
    StartMode mode = StartMode::Window;
    std::optional<Text> log;  // the file of /LOG=<file>, with the unattended mode
};

// What a whole command line asks for. /S, /SILENT and /VERYSILENT ask for the
// unattended uninstall; /SUPPRESSMSGBOXES and /NORESTART are accepted beside
// them and change nothing; /LOG=<file>, once, with a full path (a drive's or
// a UNC one), names the run's log; case is ignored. A bare /LOG, a relative
// path and a second /LOG are unknown arguments. Without an unattended switch
// any argument is ignored.
StartRequest ReadStart(const Text& commandLine);

// The unattended uninstall's exit codes, as MSI and package managers read them.
inline constexpr int kExitRemoved = 0;             // ERROR_SUCCESS
inline constexpr int kExitFailed = 1603;           // ERROR_INSTALL_FAILURE
inline constexpr int kExitNotRegistered = 1605;    // ERROR_UNKNOWN_PRODUCT
inline constexpr int kExitUnknownArgument = 1639;  // ERROR_INVALID_COMMAND_LINE

}  // namespace uninstall
