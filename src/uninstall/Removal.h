#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "uninstall/AfterExit.h"
#include "uninstall/PathGuard.h"
#include "uninstall/Platform.h"
#include "uninstall/WindowOps.h"

namespace uninstall {

extern const Text kGameDataFolder;
extern const Text kDesktopShortcut;
extern const Text kCommunityAddress;

struct DeleteResult {
    bool deleted = false;
    std::uint32_t error = 0;  // the failure's error code, kept for the caller
    bool refused = false;     // not a regular file in a place the program may touch
};

// Deletes a regular file through the handle its path was resolved and judged
// by; a directory, a link, or a file in a refused area is refused.
DeleteResult DeleteFile(FileSystem& files, const PathGuard& guard, const Text& path);

// Whether a failed deletion can never succeed by waiting: the path was
// refused, is empty, or names nothing that exists.
bool CannotPass(const Text& path, const DeleteResult& result);

// The removal actions of the uninstall: files, folders and the shell.
class RemovalActions {
public:
    // afterExit, when given, takes over a folder that holds the program's own image.
    RemovalActions(FileSystem& files, Shell& shell, AfterExit* afterExit = nullptr)
        : files_(files), shell_(shell), afterExit_(afterExit) {}

    DeleteResult DeleteLauncher(const Text& path) { return DeleteFile(files_, Guard(), path); }

    // Judges the game data folder and the install folder and holds each one
    // that may go, then deletes the desktop shortcut. Nothing is reported.
    void FinalCleanup(const Text& installFolder);

    // Judges a folder and holds it open for its removal, unless it is
    // unusable or a removal of it could reach beyond the launcher's own
    // files. A folder that holds the program's own image goes to the copy.
    void StartFolderRemoval(const Text& folder) { StartFolderRemoval(Guard(), folder); }

    // Removes the held folders through their handles, once the window has
    // closed: a large tree never holds the window open.
    void RemoveHeldFolders();

    // The copy's removal of the folder the original handed over: judged again
    // by the path the system gives for the handle, then removed through it.
    void RemoveHandedOverFolder(std::unique_ptr<OpenedFile> folder);

    void OpenCommunityPage(WindowHandle owner);

private:
    // The guard over the refused areas as they resolve now.
    PathGuard Guard();
    std::optional<Text> AreaPath(const Text& folder);
    // A shell folder of the user's, used only when it resolves inside the profile.
    std::optional<Text> OwnFolder(const PathGuard& guard, KnownFolder folder);
    void StartFolderRemoval(const PathGuard& guard, const Text& folder);
    bool HoldsOwnImage(const Text& folder);
    // The file system's comparison of names.
    SameName SameNames();

    FileSystem& files_;
    Shell& shell_;
    AfterExit* afterExit_;
    std::vector<std::unique_ptr<OpenedFile>> held_;
};

}  // namespace uninstall
