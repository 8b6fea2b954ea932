#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "uninstall/AfterExit.h"
#include "uninstall/Launcher.h"
#include "uninstall/PathGuard.h"
#include "uninstall/RemovalPolicy.h"
#include "uninstall/Resolution.h"
#include "uninstall/RunLog.h"
#include "uninstall/Tree.h"
#include "uninstall/ports/System.h"
#include "uninstall/ports/Window.h"

namespace uninstall {

// What came of a file's deletion.
struct Deletion {
    enum class Outcome {
        Deleted,
        // By the program's own checks: not a regular file in a place the
        // program may touch, or the file kept.
        Refused,
        OpenFailed,    // its open for deletion failed, with the system's error
        DeleteFailed,  // it opened, but the deletion itself failed, with the system's error
    };

    Outcome outcome = Outcome::Refused;
    std::uint32_t code = 0;  // the system's error of a failed open or deletion
    Rule rule = Rule::None;  // of a refusal

    bool operator==(const Deletion&) const = default;
};

inline bool Deleted(const Deletion& deletion) {
    return deletion.outcome == Deletion::Outcome::Deleted;
}
inline bool Refused(const Deletion& deletion) {
    return deletion.outcome == Deletion::Outcome::Refused;
}

// Whether a system error says a path names nothing: not there, or longer
// than the file system could hold.
bool IsMissing(std::uint32_t error);

// What a file path that ends in a link stands for.
enum class FileLink {
    Refused,  // the launcher: only the file itself is the launcher
    Itself,   // the shortcut: the link is deleted, never what it leads to
};

// Whether a failed deletion can never succeed by waiting. Only a file in use
// may pass once its program ends: one held open without delete sharing, or
// one opened whose deletion is refused (a running image). No right to delete,
// a device that is not ready, a path that names nothing, a refused path and
// the program's own image stay as they are.
bool CannotPass(const Text& path, const Deletion& deletion);

// The removal actions of the uninstall: files, folders and the shell.
class RemovalActions {
public:
    // The system's afterExit, when given, takes over a folder that holds the
    // program's own image.
    explicit RemovalActions(const System& system) : system_(system), files_(system.files) {}

    // Deletes a regular file through the handle its path was resolved and
    // judged by; a directory, a file the policy refuses and a link are
    // refused. The program's own image, which a registration may name for
    // its icon, is never deleted: waiting would not end the program.
    Deletion DeleteLauncher(const Text& path) { return DeleteFile(path, FileLink::Refused); }

    // Whether a launcher that could not be deleted is gone already: its path
    // is a plain absolute one on a local drive that is ready, with no icon
    // index, no variable and no quotes, that passes every check a launcher's
    // path passes, and names no file that exists. Every other failure stays
    // as CannotPass tells.
    bool LauncherGone(const Text& path, const Deletion& deletion);

    // What judging a folder for its removal came to: held open, to be
    // removed through that handle (a link is deleted itself); handed to the
    // copy, because it holds the program's own image; or neither, when it is
    // unusable, not there, or a removal of it could reach beyond the
    // launcher's own files.
    // Judged, it has its final path; not taken, why (a refusal's rule, or
    // the system's failure: not there, no right).
    struct Taken {
        std::unique_ptr<OpenedFile> held;
        bool handedOver = false;
        Text path;
        std::optional<base::Error> why;
    };
    Taken TakeFolder(const Text& folder);
    // Removes a folder that TakeFolder held, with everything in it but what
    // the policy keeps; with a log, each entry kept is told.
    RemovedTree RemoveFolder(std::unique_ptr<OpenedFile> folder, RunLog* log = nullptr);
    // The game data folder, where the user's roaming folder resolves.
    std::optional<Text> GameDataFolder();
    // Deletes the desktop shortcut; gives its path and what came of it, or
    // nullopt when the user's desktop is not known. Nothing waits on it.
    struct ShortcutDeletion {
        Text path;
        Deletion deletion;
    };
    std::optional<ShortcutDeletion> DeleteShortcut();

    // The folder as a removal of it would take it: resolved (a link as the
    // last component as itself), opened for removal and passed by the
    // policy; failed when it is unusable, cannot be resolved or is refused.
    Resolved JudgeFolder(const Text& folder);

    // The copy's clean-up once the original has ended. The folder the
    // original handed over is judged again by the path the system gives for
    // the handle; when it passes, the game data folder and the shortcut go
    // when recorded (the original may have been ended before them), then the
    // folder with everything in it but the original's image. The image, and
    // the folder with it, go last, only once nothing else is left. Gives
    // whether nothing is left.
    bool FinishAfterExit(Opened folder, const Text& image, bool recorded);

    void OpenCommunityPage(WindowHandle owner);

    // The file system's comparison of names.
    SameName SameNames();
    FileSystem& Files() { return files_; }

private:
    // What may go, read the first time it is asked, once for the run.
    const RemovalPolicy& Policy();
    Deletion DeleteFile(const Text& path, FileLink link);
    // A folder that is there, as its final path: resolved as every path, or
    // a drive's root; fails as the resolution does.
    base::Result<Text> ReachedFolder(const Text& folder);
    // A shell folder of the user's, used where it resolves outside the refused areas.
    std::optional<Text> OwnFolder(KnownFolder folder);
    bool HoldsOwnImage(const Text& folder);
    // Whether path, resolved as expect, is there and passed by the policy,
    // or cannot be told to be missing.
    bool Left(const Text& path, Expect expect);
    std::optional<Text> DesktopShortcut();
    // The handed-over folder's path when the policy passes it again.
    std::optional<Text> HandedOverPath(OpenedFile& folder);
    System system_;
    FileSystem& files_;
    std::optional<RemovalPolicy> policy_;
};

}  // namespace uninstall
