#include "uninstall/RemovalPolicy.h"

#include <utility>
#include <vector>

#include "uninstall/KnownFolders.h"
#include "uninstall/Resolution.h"
#include "uninstall/Tree.h"

namespace uninstall {
namespace {

// The user's folders of the system's own data, in the roaming and the local
// application data folders.
constexpr char16_t kSystemData[] = u"\\Microsoft";
constexpr char16_t kProfileRoaming[] = u"\\AppData\\Roaming";
constexpr char16_t kProfileLocal[] = u"\\AppData\\Local";

// A folder of the system as the file system names it (a link as itself) and,
// when it leads elsewhere, where: a link, or one the system does not report
// (under Wine the user's folders are Unix links into the home). Only
// compared with, never acted on: one open each is enough, links above
// followed by the system. When it cannot be opened, its normalised text.
void AddAreaPaths(FileSystem& files, std::vector<Text>& paths, const Text& folder) {
    if (!IsLocalDrivePath(folder)) return;
    auto full = files.FullPath(folder);
    if (!full || !IsLocalDrivePath(*full)) return;
    const auto finalOf = [](const Opened& file) {
        return file ? DriveLetterPath(**file) : std::nullopt;
    };
    auto path = finalOf(files.Open(*full, OpenFor::Inspection));
    paths.push_back(path ? *path : *full);
    // A link the system does not report opens as its target: its own place too.
    if (path && !files.SameName(*path, *full)) paths.push_back(*full);
    auto target = finalOf(files.OpenFollowingLinks(*full));
    if (target && !files.SameName(*target, paths.back())) paths.push_back(std::move(*target));
}

Text AreaPath(FileSystem& files, Folders& folders, KnownFolder id) {
    const auto folder = folders.Folder(id);
    if (!folder) return Text();
    std::vector<Text> paths;
    AddAreaPaths(files, paths, *folder);
    return paths.empty() ? Text() : paths.front();
}

RefusedAreas ReadAreas(FileSystem& files, Folders& folders) {
    RefusedAreas areas;
    areas.windows = AreaPath(files, folders, KnownFolder::Windows);
    areas.programData = AreaPath(files, folders, KnownFolder::ProgramData);
    areas.users = AreaPath(files, folders, KnownFolder::UserProfiles);
    areas.profile = AreaPath(files, folders, KnownFolder::Profile);
    // Where the system keeps them, and where it first made them in the profile.
    std::vector<Text> holders;
    const auto hold = [&](Text folder) {
        for (const Text& held : holders) {
            if (files.SameName(held, folder)) return;
        }
        holders.push_back(std::move(folder));
    };
    for (KnownFolder id : {KnownFolder::RoamingAppData, KnownFolder::LocalAppData}) {
        if (auto folder = folders.Folder(id)) hold(std::move(*folder));
    }
    if (const auto profile = folders.Folder(KnownFolder::Profile)) {
        hold(*profile + kProfileRoaming);
        hold(*profile + kProfileLocal);
    }
    for (const Text& holder : holders) AddAreaPaths(files, areas.systemData, holder + kSystemData);
    return areas;
}

SameName NamesOf(FileSystem& files) {
    return [&files](const Text& a, const Text& b) { return files.SameName(a, b); };
}

}  // namespace

RemovalPolicy RemovalPolicy::Read(const System& system, std::optional<Text> ownImage) {
    std::optional<UnixSide> unixSide;
    if (system.wine) unixSide = UnixSide::Read(system.files, *system.wine);
    return RemovalPolicy(system.files, &system.folders, ReadAreas(system.files, system.folders),
                         std::move(unixSide), std::move(ownImage));
}

RemovalPolicy::RemovalPolicy(FileSystem& files, RefusedAreas areas,
                             std::optional<UnixSide> unixSide, std::optional<Text> ownImage)
    : RemovalPolicy(files, nullptr, std::move(areas), std::move(unixSide), std::move(ownImage)) {}

RemovalPolicy::RemovalPolicy(FileSystem& files, Folders* folders, RefusedAreas areas,
                             std::optional<UnixSide> unixSide, std::optional<Text> ownImage)
    : files_(files),
      folders_(folders),
      areas_(std::move(areas)),
      fileGuard_(areas_, NamesOf(files)),
      unix_(std::move(unixSide)),
      ownImage_(std::move(ownImage)) {}

const PathGuard& RemovalPolicy::FolderGuard() const {
    if (!folderGuard_) {
        RefusedAreas areas = areas_;
        if (folders_) {
            for (const Text& folder : ProtectedFolders(*folders_)) {
                AddAreaPaths(files_, areas.protectedFolders, folder);
            }
        }
        folderGuard_.emplace(std::move(areas), NamesOf(files_));
    }
    return *folderGuard_;
}

Verdict RemovalPolicy::FolderVerdict(const Text& path) const {
    if (!IsUsableFolderPath(path)) return Rule::UnusableText;
    if (!KeptAsNamed(files_, path)) return Rule::NameChanged;
    if (const auto rule = FolderGuard().FolderVerdict(path)) return rule;
    return unix_ ? unix_->FolderVerdict(files_, path) : std::nullopt;
}

Verdict RemovalPolicy::FileVerdict(const Text& path) const {
    const auto split = path.rfind(u'\\');
    if (split == Text::npos || split < 2) return Rule::NotALocalPath;
    return FileVerdictIn(split == 2 ? path.substr(0, 3) : path.substr(0, split), path);
}

Verdict RemovalPolicy::FileVerdictIn(const Text& folder, const Text& path) const {
    if (IsOwnImage(path)) return Rule::OwnImage;
    if (const auto rule = fileGuard_.FileVerdict(path)) return rule;
    return unix_ ? unix_->FileVerdict(files_, folder, path) : std::nullopt;
}

bool RemovalPolicy::MayUseFolder(const Text& path) const { return fileGuard_.MayUseFolder(path); }

bool RemovalPolicy::IsOwnImage(const Text& path) const {
    return ownImage_ && files_.SameName(path, *ownImage_);
}

RemovedTree RemovalPolicy::RemoveTree(std::unique_ptr<OpenedFile> folder, RunLog* log) const {
    return uninstall::RemoveTree(files_, std::move(folder), unix_ ? &*unix_ : nullptr, log);
}

}  // namespace uninstall
