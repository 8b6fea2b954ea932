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

std::vector<Text> ProtectedFolders(Folders& folders) {
    const auto manager = folders.KnownFolders();
    auto paths =
        manager ? KnownFolderPaths(**manager) : base::Result<std::vector<Text>>(manager.error());
    if (!paths) return {};
    for (Text& folder : folders.SixtyFourBitProgramFolders()) paths->push_back(std::move(folder));
    if (auto temp = folders.TemporaryFolder()) paths->push_back(*std::move(temp));
    return *std::move(paths);
}

}  // namespace uninstall
