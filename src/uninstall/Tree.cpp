#include "uninstall/Tree.h"

#include <utility>
#include <vector>

#include "uninstall/Resolution.h"

namespace uninstall {
namespace {

// A folder being emptied: its handle, its entries as listed, the next one.
struct Level {
    std::unique_ptr<OpenedFile> folder;
    std::vector<Text> names;
    std::size_t next = 0;
};

// A folder that is no link; anything else is deleted as it is.
bool IsFolderToEnter(OpenedFile& entry) {
    const auto attributes = entry.Attributes();
    return attributes && (*attributes & kAttributeDirectory) && !IsLink(entry, *attributes);
}

}  // namespace

void RemoveTree(std::unique_ptr<OpenedFile> root) {
    if (!root) return;
    if (!IsFolderToEnter(*root)) {
        root->Delete();
        return;
    }
    // An explicit stack: a deep tree must not exhaust the thread's stack.
    std::vector<Level> levels;
    const auto enter = [&levels](std::unique_ptr<OpenedFile> folder) {
        auto names = folder->List();
        levels.push_back({std::move(folder), names ? std::move(*names) : std::vector<Text>()});
    };
    enter(std::move(root));
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.names.size()) {
            const auto folder = std::move(level.folder);
            levels.pop_back();
            folder->Delete();  // fails while anything stays inside
            continue;
        }
        auto entry = level.folder->OpenChild(level.names[level.next++]);
        if (!entry) continue;
        if (IsFolderToEnter(*entry)) {
            enter(std::move(entry));  // level is not used after this
        } else {
            entry->Delete();
        }
    }
}

}  // namespace uninstall
