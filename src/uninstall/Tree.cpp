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

class Removal {
public:
    Removal(FileSystem& files, const UnixSide* unixSide) : files_(files), unix_(unixSide) {}

    void Run(std::unique_ptr<OpenedFile> root) {
        auto path = DriveLetterPath(*root);
        if (!path) return;
        FileIdentity identity;
        if (unix_) {
            const auto read = root->Identity();
            if (!read) return;
            identity = *read;
        }
        Enter(std::move(root), std::move(*path), identity);
        while (!levels_.empty()) Step();
    }

private:
    void Enter(std::unique_ptr<OpenedFile> folder, Text path, const FileIdentity& identity) {
        auto names = folder->List();
        if (!names) names = std::vector<Text>();
        // A Wine prefix stays whole: nothing of it is taken.
        if (unix_ && ListsPrefix(files_, *names)) return;
        levels_.push_back({std::move(folder), std::move(path), identity, *std::move(names)});
    }

    void Step() {
        Level& level = levels_.back();
        if (level.next == level.names.size()) {
            Level done = std::move(level);
            levels_.pop_back();
            Delete(*done.folder, done.path);  // fails while anything stays inside
            return;
        }
        const Text& name = level.names[level.next++];
        auto opened = level.folder->OpenChild(name);
        if (!opened) return;
        std::unique_ptr<OpenedFile> entry = *std::move(opened);
        // Opened as another: a link the system does not report, whose
        // handle is its target's. It stays, with the folders above it.
        auto path = OwnFinalPath(files_, *entry, ChildPath(level.path, name));
        if (!path) return;
        if (!IsFolderToEnter(*entry)) {
            Delete(*entry, *path);
            return;
        }
        FileIdentity identity;
        if (unix_) {
            const auto read = entry->Identity();
            if (!read || unix_->KeepsWhole(*read) || read->volume != level.identity.volume) return;
            identity = *read;
        }
        Enter(std::move(entry), std::move(*path), identity);  // level is not used after this
    }

    // Under Wine the deletion takes the name the handle was opened by when it
    // closes: a folder swapped for a link meanwhile would lead it elsewhere.
    void Delete(OpenedFile& entry, const Text& path) {
        if (!entry.Delete() || !unix_) return;
        if (!OwnFinalPath(files_, entry, path)) base::Ignore(entry.Undelete());
    }

    FileSystem& files_;
    const UnixSide* unix_;
    // An explicit stack: a deep tree must not exhaust the thread's stack.
    std::vector<Level> levels_;
};

}  // namespace

void RemoveTree(FileSystem& files, std::unique_ptr<OpenedFile> root, const UnixSide* unixSide) {
    if (!root) return;
    if (!IsFolderToEnter(*root)) {
        base::Ignore(root->Delete());
        return;
    }
    Removal(files, unixSide).Run(std::move(root));
}

}  // namespace uninstall
