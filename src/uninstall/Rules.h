#pragma once

// Why the program's own checks keep something: each refusal says the rule
// that made it, for the unattended run's log. Nothing else tells them apart.

#include <cstdint>
#include <optional>

namespace uninstall {

enum class Rule : std::uint8_t {
    None,
    // The path and its resolution.
    NotALocalPath,   // not a full path on a local drive
    NameChanged,     // a name the system would change (a dot or a space at its end)
    LinkOnTheWay,    // a folder on its way is a link
    Link,            // a link, where only the file itself is meant
    MoreNames,       // a file with more names than one (hard links)
    WrongKind,       // a folder where a file is meant, or a file where a folder is
    SystemOwned,     // a folder of the system's own ($Recycle.Bin, System Volume Information)
    UnreportedLink,  // a link the system does not report (opens as its target)
    Unreadable,      // its attributes or its final path cannot be read
    UnusableText,    // a double quote or a percent sign in it
    // The guard.
    Unjudged,      // the system's folders could not be read
    DriveRoot,     // a drive's root
    SystemArea,    // inside the system's folders
    OtherProfile,  // another user's profile, or the folder of every profile
    SystemData,    // the system's own data in the profile
    KnownFolder,   // a known folder, or a folder that holds one
    OwnImage,      // this program's own file
    // The Unix side, under Wine.
    UnixKept,     // the Unix root, the home, this prefix, or what leads to them
    OtherPrefix,  // inside another Wine prefix
    WinePrefix,   // a Wine prefix, met inside a removed folder
    DotFolder,    // a dot folder of the home
    HomeDrive,    // outside the home on a drive that also reaches it
    OtherDisk,    // another disk, met inside a removed folder
};

// What the log says of a rule.
const char* RuleText(Rule rule);

// The rule of a check: none when it passes.
using Verdict = std::optional<Rule>;

}  // namespace uninstall
