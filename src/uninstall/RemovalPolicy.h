#pragma once

// Every question of what may go is asked of one object, built once for a
// run: the install folder, the game data folder, the shortcut, the launcher,
// the record's folder, the copy's hand-over and every folder met inside a
// removed tree. It holds the refused areas as they resolved when it was
// built, the protected folders as they resolved at the first folder judged
// (a file needs none), the program's own image, and under Wine what the Unix
// side keeps. Paths are final paths in drive-letter form.

#include <memory>
#include <optional>

#include "base/Text.h"
#include "uninstall/PathGuard.h"
#include "uninstall/Tree.h"
#include "uninstall/UnixSide.h"
#include "uninstall/ports/System.h"

namespace uninstall {

class RemovalPolicy {
public:
    // Reads the system's folders (Windows, ProgramData, the profiles, the
    // user's folders of the system's data), the protected folders and, under
    // Wine, the Unix side.
    static RemovalPolicy Read(const System& system, std::optional<Text> ownImage);
    // From what is known already: the protected folders those of areas.
    RemovalPolicy(FileSystem& files, RefusedAreas areas, std::optional<UnixSide> unixSide,
                  std::optional<Text> ownImage);

    // A folder may go with everything in it: it can stand between double
    // quotes, keeps its names as the system normalises them, and the guard
    // and the Unix side pass it.
    // FolderVerdict says the rule that refuses it.
    Verdict FolderVerdict(const Text& path) const;
    bool MayRemoveFolder(const Text& path) const { return !FolderVerdict(path); }
    // A file may be deleted: it is not the program's own image, lies outside
    // the refused areas and, under Wine, in a folder that could be removed.
    Verdict FileVerdict(const Text& path) const;
    bool MayDeleteFile(const Text& path) const { return !FileVerdict(path); }
    // The same for a file that is not there, judged under Wine by folder,
    // the nearest one above it that is.
    Verdict FileVerdictIn(const Text& folder, const Text& path) const;
    bool MayDeleteFileIn(const Text& folder, const Text& path) const {
        return !FileVerdictIn(folder, path);
    }
    // A folder of the user's (the desktop, the roaming folder) may be used
    // where it is.
    bool MayUseFolder(const Text& path) const;
    bool IsOwnImage(const Text& path) const;
    const std::optional<Text>& OwnImage() const { return ownImage_; }

    // Removes a judged folder (or link) through its handle with everything in
    // it but what the Unix side keeps.
    RemovedTree RemoveTree(std::unique_ptr<OpenedFile> folder, RunLog* log = nullptr) const;

private:
    RemovalPolicy(FileSystem& files, Folders* folders, RefusedAreas areas,
                  std::optional<UnixSide> unixSide, std::optional<Text> ownImage);
    // The guard with the protected folders, read the first time.
    const PathGuard& FolderGuard() const;

    FileSystem& files_;
    Folders* folders_;  // where the protected folders are read; null: areas_ has them
    RefusedAreas areas_;
    PathGuard fileGuard_;
    mutable std::optional<PathGuard> folderGuard_;
    std::optional<UnixSide> unix_;
    std::optional<Text> ownImage_;
};

}  // namespace uninstall
