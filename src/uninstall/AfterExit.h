#pragma once

// A folder that holds the program's own running image cannot be removed
// while the program runs. Its removal goes to a copy of the program in a
// private folder, which waits for the original process to end and then
// removes the folder through the handle the original judged.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "base/Text.h"
#include "uninstall/ports/AfterExit.h"

namespace uninstall {

// The copy's command line: this switch, then the values of the two handles it
// inherits, in decimal: the original process, then the judged folder.
extern const Text kAfterExitSwitch;

struct AfterExitRequest {
    std::uint32_t original = 0;  // the original process: waiting and its image's name
    std::uint32_t folder = 0;    // the folder, opened for removal

    bool operator==(const AfterExitRequest&) const = default;
};

// What follows the copy's quoted path on its command line.
Text AfterExitArguments(const AfterExitRequest& request);

// The request of a whole command line, as the process start writes it: the
// program's path between double quotes, one space, then the arguments above
// and nothing else. Anything else gives nullopt: the program started any
// other way reads nothing from its command line.
std::optional<AfterExitRequest> ParseAfterExitCommandLine(const Text& commandLine);

// The private folder's security descriptor in the system's text form: a
// protected access list (nothing inherited from above) with full access for
// SYSTEM and the Administrators and, when userSid is not empty, that user;
// what is made inside inherits it. Empty for a userSid that is no SID.
Text PrivateFolderAccess(const Text& userSid);

// Whether path lies below folder (both full and resolved, without trailing
// separators), on a component boundary; same compares names as the file
// system does.
bool LiesInside(const Text& path, const Text& folder,
                const std::function<bool(const Text&, const Text&)>& same);

}  // namespace uninstall
