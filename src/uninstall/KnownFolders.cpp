#include "uninstall/KnownFolders.h"

namespace uninstall {

std::optional<std::vector<Text>> KnownFolderPaths(KnownFolderManager& manager) {
    const auto count = manager.Count();
    if (!count) return std::nullopt;
    std::vector<Text> paths;
    for (std::size_t index = 0; index < *count; ++index) {
        if (manager.Category(index) == FolderCategory::Virtual) continue;
        auto path = manager.Path(index);
        if (!path || path->empty()) path = manager.DefinedPath(index);
        if (path && !path->empty()) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace uninstall
