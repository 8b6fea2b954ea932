#pragma once

#include <functional>
#include <vector>

#include "base/Text.h"
#include "uninstall/Rules.h"

namespace uninstall {

// A path that may stand between double quotes on a command line: not empty,
// with neither a double quote nor a percent sign.
bool IsUsableFolderPath(const Text& path);

// Where nothing is removed, as final paths in drive-letter form ("C:\...").
struct RefusedAreas {
    Text windows;
    Text programData;
    Text users;    // the folder that holds every account's profile
    Text profile;  // the current user's own, from the machine's profile list
    // The user's folders of the system's own data (AppData\Roaming\Microsoft,
    // AppData\Local\Microsoft: keys, credentials, the Start Menu).
    std::vector<Text> systemData;
    // Folders that are neither removed nor held by a removed folder; without
    // them no folder is removed.
    std::vector<Text> protectedFolders;
};

// Whether two names are the same to the file system (ordinal, ignoring case).
using SameName = std::function<bool(const Text&, const Text&)>;

// Judges resolved paths: final paths in drive-letter form, never stored text.
class PathGuard {
public:
    PathGuard(RefusedAreas areas, SameName same);

    // A folder may be removed with everything in it unless it is a root, lies
    // inside a refused area (Windows, ProgramData, <system drive>\Config.Msi,
    // PerfLogs, Windows.old and every "$" folder at the system drive's root,
    // any profile of the Users folder but the user's own, the user's folders
    // of the system's data), or is or holds a protected folder. Without the
    // protected folders no folder may be removed.
    // FolderVerdict says the rule that refuses it.
    Verdict FolderVerdict(const Text& path) const;
    bool MayRemoveFolder(const Text& path) const { return !FolderVerdict(path); }
    // A file may be deleted unless it lies inside a refused area.
    Verdict FileVerdict(const Text& path) const;
    bool MayDeleteFile(const Text& path) const { return !FileVerdict(path); }
    // Whether a folder of the user's (the desktop, the roaming folder) may be
    // used where it is: outside every refused area, on any local drive.
    bool MayUseFolder(const Text& path) const;

private:
    bool Within(const Text& inner, const Text& folder) const;
    Verdict InRefusedArea(const Text& path) const;
    bool AtSystemRoot(const Text& path) const;
    bool Known() const;

    RefusedAreas areas_;
    Text configMsi_;
    SameName same_;
};

}  // namespace uninstall
