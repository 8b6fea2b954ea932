#include "uninstall/Tree.h"

#include <utility>
#include <vector>

#include "uninstall/Resolution.h"

namespace uninstall {
namespace {

// A folder being emptied: its handle and final path, its entries as listed,
// the next one.
struct Level {
    std::unique_ptr<OpenedFile> folder;
    Text path;
    std::vector<Text> names;
    std::size_t next = 0;
};

// A folder that is no link; anything else is deleted as it is.
bool IsFolderToEnter(OpenedFile& entry) {
    const auto attributes = entry.Attributes();
    return attributes && (*attributes & kAttributeDirectory) && !IsLink(entry, *attributes);
}

}  // namespace

void RemoveTree(FileSystem& files, std::unique_ptr<OpenedFile> root) {
    if (!root) return;
    if (!IsFolderToEnter(*root)) {
        base::Ignore(root->Delete());
        return;
    }
    auto rootPath = DriveLetterPath(*root);
    if (!rootPath) return;
    // An explicit stack: a deep tree must not exhaust the thread's stack.
    std::vector<Level> levels;
    const auto enter = [&levels](std::unique_ptr<OpenedFile> folder, Text path) {
        auto names = folder->List();
        levels.push_back({std::move(folder), std::move(path),
                          names ? *std::move(names) : std::vector<Text>()});
    };
    enter(std::move(root), std::move(*rootPath));
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            const auto folder = std::move(level.folder);
            levels.pop_back();
            base::Ignore(folder->Delete());  // fails while anything stays inside
            continue;
        }
        const Text& name = level.names[level.next++];
        auto opened = level.folder->OpenChild(name);
        if (!opened) continue;
        std::unique_ptr<OpenedFile> entry = *std::move(opened);
        // Opened as another: a link the system does not report, whose
        // handle is its target's. It stays, with the folders above it.
        auto path = OwnFinalPath(files, *entry, ChildPath(level.path, name));
        if (!path) continue;
        if (IsFolderToEnter(*entry)) {
            enter(std::move(entry), std::move(*path));  // level is not used after this
        } else {
            base::Ignore(entry->Delete());
        }
    }
}

}  // namespace uninstall
