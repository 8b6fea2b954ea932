#include "uninstall/Tree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "uninstall/Resolution.h"

namespace uninstall {
namespace {

// A folder being emptied: its handle, final path and identity, its entries
// as listed, the next one.
struct Level {
    std::unique_ptr<OpenedFile> folder;
    Text path;
    FileIdentity identity;
    std::vector<Text> names;
    std::size_t next = 0;
};

// "C:\\a\\b" gives "C:\\a"; "C:\\a" gives "C:\\".
Text ParentOf(const Text& path) {
    const auto last = path.rfind(u'\\');
    return last <= 2 ? path.substr(0, 3) : path.substr(0, last);
}

// A folder that is no link; anything else is deleted as it is.
bool IsFolderToEnter(OpenedFile& entry) {
    const auto attributes = entry.Attributes();
    return attributes && (*attributes & kAttributeDirectory) && !IsLink(entry, *attributes);
}

// The names of a Wine prefix: its drive and its registry.
bool ListsPrefix(FileSystem& files, const std::vector<Text>& names) {
    const auto has = [&](const Text& wanted) {
        return std::any_of(names.begin(), names.end(),
                           [&](const Text& name) { return files.SameName(name, wanted); });
    };
    return has(u"drive_c") && has(u"system.reg");
}

// How often a deletion under Wine checks that its folder was not moved.
constexpr std::size_t kCheckEvery = 8;

class Removal {
public:
    Removal(FileSystem& files, const UnixSide* unixSide, RunLog* log)
        : files_(files), unix_(unixSide), log_(log) {}

    RemovedTree Run(std::unique_ptr<OpenedFile> root) {
        auto path = DriveLetterPath(*root);
        if (!path) return done_;
        FileIdentity identity;
        if (unix_) {
            const auto read = root->Identity();
            const auto holder = IdentityAt(ParentOf(*path));
            if (!read || !holder) return done_;
            identity = *read;
            rootHolder_.path = ParentOf(*path);
            rootHolder_.identity = *holder;
        }
        Enter(std::move(root), std::move(*path), identity);
        while (!levels_.empty() && !moved_) Step();
        return done_;
    }

private:
    void Enter(std::unique_ptr<OpenedFile> folder, Text path, const FileIdentity& identity) {
        auto names = folder->List();
        if (!names) {
            Keep(path, names.error().Code());
            names = std::vector<Text>();
        }
        // A Wine prefix stays whole: nothing of it is taken.
        if (unix_ && ListsPrefix(files_, *names)) return Keep(path, Rule::WinePrefix);
        levels_.push_back({std::move(folder), std::move(path), identity, *std::move(names)});
    }

    void Step() {
        Level& level = levels_.back();
        if (level.next == level.names.size()) {
            Level done = std::move(level);
            levels_.pop_back();
            // fails while anything stays inside
            Delete(*done.folder, true, done.path, levels_.empty() ? rootHolder_ : levels_.back());
            return;
        }
        const Text& name = level.names[level.next++];
        auto opened = level.folder->OpenChild(name);
        if (!opened) {
            const auto code = opened.error().Code();
            if (code != kErrorFileNotFound) Keep(ChildPath(level.path, name), code);
            return;
        }
        std::unique_ptr<OpenedFile> entry = *std::move(opened);
        // Opened as another: a link the system does not report, whose
        // handle is its target's. It stays, with the folders above it.
        auto path = OwnFinalPath(files_, *entry, ChildPath(level.path, name));
        if (!path) return Keep(ChildPath(level.path, name), Rule::UnreportedLink);
        if (!IsFolderToEnter(*entry)) {
            Delete(*entry, false, *path, level);
            return;
        }
        FileIdentity identity;
        if (unix_) {
            const auto read = entry->Identity();
            if (!read) return Keep(*path, Rule::Unreadable);
            if (unix_->KeepsWhole(*read)) return Keep(*path, Rule::UnixKept);
            if (read->volume != level.identity.volume) return Keep(*path, Rule::OtherDisk);
            identity = *read;
        }
        Enter(std::move(entry), std::move(*path), identity);  // level is not used after this
    }

    // Kept by a check; one that cannot tell what the entry is fails.
    void Keep(const Text& path, Rule rule) {
        if (rule == Rule::Unreadable) ++done_.failed;
        if (log_) log_->Kept("entry", path, RuleText(rule));
    }
    // Kept by a failure, the system's error.
    void Keep(const Text& path, std::uint32_t error) {
        ++done_.failed;
        if (log_) log_->Kept("entry", path, RunLog::Failure(error));
    }

    // Under Wine the deletion takes the name the handle was opened by when it
    // closes (the system checks first that the name is still the file's,
    // then unlinks it): a folder swapped for a link meanwhile would lead it
    // elsewhere. So right before the close of every kCheckEvery-th deletion
    // the folder must still open as the one held; when it does not, the
    // deletion is taken back and the removal stops there, leaving the rest.
    // (An open by path under Wine costs about two thirds of a deletion.)
    void Delete(OpenedFile& entry, bool isFolder, const Text& path, const Level& folder) {
        if (const auto deleted = entry.Delete(); !deleted) {
            // A folder that holds what stays needs no line of its own.
            const auto code = deleted.error().Code();
            if (code != kErrorDirNotEmpty) Keep(path, code);
            return;
        }
        const bool root = &folder == &rootHolder_;
        Count(isFolder, root, 1);
        if (!unix_ || deletions_++ % kCheckEvery != 0) return;
        if (IdentityAt(folder.path) == folder.identity) return;
        base::Ignore(entry.Undelete());
        Count(isFolder, root, -1);
        moved_ = true;
        ++done_.failed;
        if (log_) log_->Step("removal", "stopped, a folder moved meanwhile", folder.path);
    }

    // The count of what went: a folder, or a file or link; the root marks the whole.
    void Count(bool folder, bool root, int by) {
        (folder ? done_.folders : done_.files) += static_cast<std::size_t>(by);
        if (root) done_.whole = by > 0;
    }

    std::optional<FileIdentity> IdentityAt(const Text& path) {
        const auto opened = files_.OpenFollowingLinks(path);
        if (!opened) return std::nullopt;
        const auto identity = (*opened)->Identity();
        return identity ? std::optional<FileIdentity>(*identity) : std::nullopt;
    }

    FileSystem& files_;
    const UnixSide* unix_;
    RunLog* log_;
    RemovedTree done_;
    // An explicit stack: a deep tree must not exhaust the thread's stack.
    std::vector<Level> levels_;
    Level rootHolder_;    // the folder that holds the root, under Wine
    bool moved_ = false;  // a folder was seen moved: nothing more is deleted
    std::size_t deletions_ = 0;
};

}  // namespace

RemovedTree RemoveTree(FileSystem& files, std::unique_ptr<OpenedFile> root,
                       const UnixSide* unixSide, RunLog* log) {
    if (!root) return {};
    if (!IsFolderToEnter(*root)) {
        // A link, deleted itself.
        const bool deleted = static_cast<bool>(root->Delete());
        return {deleted ? 1u : 0u, 0, deleted, deleted ? 0u : 1u};
    }
    return Removal(files, unixSide, log).Run(std::move(root));
}

}  // namespace uninstall
