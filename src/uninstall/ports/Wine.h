#pragma once

// What Wine tells of the Unix side it runs on. Every value is as hostile as
// the registry: the environment is the user's.

#include <optional>

#include "base/Text.h"

namespace uninstall {

class WineSide {
public:
    virtual ~WineSide() = default;
    // A variable of this process's environment (WINEHOMEDIR, WINECONFIGDIR);
    // nullopt when it is not set.
    virtual std::optional<Text> Variable(const Text& name) = 0;
    // The Unix path Wine gives for a drive's root, as "/prefix/dosdevices/c:/";
    // nullopt when it gives none.
    virtual std::optional<Text> UnixPathOfDrive(char16_t letter) = 0;
    // What the drive's link in the prefix's dosdevices folder says, as
    // written ("../drive_c", "/", "/srv/player"); nullopt for a letter that
    // no link maps.
    virtual std::optional<Text> DriveLink(char16_t letter) = 0;
};

}  // namespace uninstall
