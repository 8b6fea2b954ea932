#include "uninstall/KnownFolders.h"

namespace uninstall {

base::Result<std::vector<Text>> KnownFolderPaths(KnownFolderManager& manager) {
    TSU_ASSIGN(const std::size_t count, manager.Count());
    std::vector<Text> paths;
    for (std::size_t index = 0; index < count; ++index) {
        const auto category = manager.Category(index);
        if (category && *category == FolderCategory::Virtual) continue;
        auto path = manager.Path(index);
        if (!path || path->empty()) path = manager.DefinedPath(index);
        if (path && !path->empty()) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace uninstall
