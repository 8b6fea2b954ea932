#pragma once

// The system's and the user's folders: the known folders by their paths, the
// system's own list of them, and the few that list leaves out.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/Text.h"

namespace uninstall {

enum class KnownFolder {
    RoamingAppData,
    Desktop,
    Profile,
    UserProfiles,
    Windows,
    ProgramData,
    LocalAppData,
};

// The kinds of known folder; a virtual one has no place in the file system.
enum class FolderCategory { Virtual, Fixed, Common, PerUser };

// The system's own list of known folders (the known-folder manager).
class KnownFolderManager {
public:
    virtual ~KnownFolderManager() = default;
    // How many known folders the system lists; fails when the list cannot be read.
    virtual base::Result<std::size_t> Count() = 0;
    // The category of the folder of that index; fails when it cannot be read.
    virtual base::Result<FolderCategory> Category(std::size_t index) = 0;
    // The folder's path for the current user, without a trailing backslash,
    // whether the folder exists or not; nullopt when it has none.
    virtual std::optional<Text> Path(std::size_t index) = 0;
    // Where the folder's definition puts it, for one that has no path: its
    // parent folder's path (or its parent's definition) and its relative
    // path; nullopt when the definition gives no such place.
    virtual std::optional<Text> DefinedPath(std::size_t index) = 0;
};

class Folders {
public:
    virtual ~Folders() = default;
    // The folder's path without a trailing backslash; fails when the lookup fails.
    virtual base::Result<Text> Folder(KnownFolder folder) = 0;
    // The known-folder manager, as its list is now; fails when it cannot be had.
    virtual base::Result<KnownFolderManager*> KnownFolders() = 0;
    // The 64-bit Program Files folders that a 32-bit process on 64-bit
    // Windows has no known folder for (read through the 64-bit view of the
    // machine's registry, never from the environment); none elsewhere.
    virtual std::vector<Text> SixtyFourBitProgramFolders() = 0;
    // The temporary folder, without a trailing backslash.
    virtual base::Result<Text> TemporaryFolder() = 0;
    virtual base::Result<Text> SystemDirectory() = 0;
};

}  // namespace uninstall
