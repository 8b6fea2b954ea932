#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "uninstall/AfterExit.h"
#include "uninstall/PathGuard.h"
#include "uninstall/Platform.h"
#include "uninstall/Resolution.h"
#include "uninstall/WindowOps.h"

namespace uninstall {

extern const Text kGameDataFolder;
extern const Text kDesktopShortcut;
extern const Text kCommunityAddress;
// The link's text: the same address without its scheme.
extern const Text kCommunityShortAddress;

struct DeleteResult {
    bool deleted = false;
    std::uint32_t error = 0;  // the failure's error code, kept for the caller
    bool refused = false;     // not a regular file in a place the program may touch
};

// What a file path that ends in a link stands for.
enum class FileLink {
    Refused,  // the launcher: only the file itself is the launcher
    Itself,   // the shortcut: the link is deleted, never what it leads to
};

// Deletes a regular file through the handle its path was resolved and judged
// by; a directory, a file in a refused area, and a link unless taken as
// itself, are refused.
DeleteResult DeleteFile(FileSystem& files, const PathGuard& guard, const Text& path,
                        FileLink link = FileLink::Refused);

// Whether a failed deletion can never succeed by waiting: the path was
// refused, is empty, or names nothing that exists.
bool CannotPass(const Text& path, const DeleteResult& result);

// The removal actions of the uninstall: files, folders and the shell.
class RemovalActions {
public:
    // afterExit, when given, takes over a folder that holds the program's own image.
    RemovalActions(FileSystem& files, Shell& shell, AfterExit* afterExit = nullptr)
        : files_(files), shell_(shell), afterExit_(afterExit) {}

    DeleteResult DeleteLauncher(const Text& path) { return DeleteFile(files_, FileGuard(), path); }

    // Hands the game data folder and the install folder to detached command
    // processors, then deletes the desktop shortcut. Nothing is reported.
    void FinalCleanup(const Text& installFolder);

    // Hands a folder to a detached command processor, unless it is unusable
    // or a removal of it could reach beyond the launcher's own files.
    void StartFolderRemoval(const Text& folder) { StartFolderRemoval(FolderGuard(), folder); }

    // The folder as a removal of it would take it: resolved (a link as the
    // last component as itself) and passed by the guard; empty when it is
    // unusable, cannot be resolved or is refused.
    Resolved JudgeFolder(const Text& folder) { return JudgeFolder(FolderGuard(), folder); }

    void OpenCommunityPage(WindowHandle owner);

private:
    // The guard over the refused areas as they resolve now, enough for files.
    PathGuard FileGuard();
    // The same with the protected folders, for removing folders.
    PathGuard FolderGuard();
    RefusedAreas Areas();
    // The protected folders as they resolved the first time they were needed.
    const std::vector<Text>& ProtectedFolders();
    std::optional<Text> AreaPath(const Text& folder);
    void AddAreaPaths(std::vector<Text>& paths, const Text& folder);
    // A shell folder of the user's, used where it resolves outside the refused areas.
    std::optional<Text> OwnFolder(const PathGuard& guard, KnownFolder folder);
    Resolved JudgeFolder(const PathGuard& guard, const Text& folder);
    void StartFolderRemoval(const PathGuard& guard, const Text& folder);
    bool HoldsOwnImage(const Text& folder);
    // The file system's comparison of names.
    SameName SameNames();

    FileSystem& files_;
    Shell& shell_;
    AfterExit* afterExit_;
    std::optional<std::vector<Text>> protected_;
};

}  // namespace uninstall
