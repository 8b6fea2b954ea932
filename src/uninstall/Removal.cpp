#include "uninstall/Removal.h"

#include "uninstall/Resolution.h"
#include "uninstall/Tree.h"

namespace uninstall {

const Text kGameDataFolder = u"\\.minecraft";
const Text kDesktopShortcut = u"\\Tessarine.lnk";
const Text kCommunityAddress = u"https://vk.com/tessarine";

namespace {

// The user's folders of the system's own data, in the roaming and the local
// application data folders.
constexpr char16_t kSystemData[] = u"\\Microsoft";
constexpr char16_t kProfileRoaming[] = u"\\AppData\\Roaming";
constexpr char16_t kProfileLocal[] = u"\\AppData\\Local";

bool IsFile(FileSystem& files, const Text& path, const Text& file) {
    const Resolved seen = Resolve(files, path, Expect::File, OpenFor::Inspection);
    return seen && files.SameName(seen.path, file);
}

}  // namespace

DeleteResult DeleteFile(FileSystem& files, const PathGuard& guard, const Text& path, FileLink link,
                        const std::optional<Text>& keep, const UnixSide* unixSide) {
    const Resolved file = Resolve(files, path, Expect::File, OpenFor::Deletion);
    if (!file) {
        // The program holds its own image without delete sharing, so that is
        // never opened for deletion: it is told by its path as resolved.
        if (keep && file.error == kErrorSharingViolation && IsFile(files, path, *keep)) {
            return {false, 0, true};
        }
        return {false, file.error, file.refused};
    }
    if (file.link && link == FileLink::Refused) return {false, 0, true};
    if (!guard.MayDeleteFile(file.path)) return {false, 0, true};
    if (unixSide && !unixSide->MayDeleteFile(files, file.path)) return {false, 0, true};
    if (keep && files.SameName(file.path, *keep)) return {false, 0, true};
    if (file.handle->Delete()) return {true, 0, false};
    return {false, files.LastError(), false, true};
}

bool CannotPass(const Text& path, const DeleteResult& result) {
    if (result.deleted) return false;
    if (result.refused || path.empty()) return true;
    // A running image: the open for deletion succeeds, the deletion is refused.
    const bool runningImage = result.opened && result.error == kErrorAccessDenied;
    return !runningImage && result.error != kErrorSharingViolation;
}

void RemovalActions::FinalCleanup(const Text& installFolder) {
    const PathGuard guard = FolderGuard();
    if (const auto roaming = OwnFolder(guard, KnownFolder::RoamingAppData)) {
        StartFolderRemoval(guard, *roaming + kGameDataFolder);
    }
    StartFolderRemoval(guard, installFolder);
    if (const auto desktop = OwnFolder(guard, KnownFolder::Desktop)) {
        DeleteFile(files_, guard, *desktop + kDesktopShortcut, FileLink::Itself, std::nullopt,
                   Unix());
    }
}

Resolved RemovalActions::JudgeFolder(const PathGuard& guard, const Text& folder) {
    if (!IsUsableFolderPath(folder)) return {};
    Resolved resolved = Resolve(files_, folder, Expect::Folder, OpenFor::Removal);
    if (!resolved || !IsUsableFolderPath(resolved.path)) return {};
    // A link is judged where it lies, as a folder there would be.
    if (!guard.MayRemoveFolder(resolved.path)) return {};
    if (const UnixSide* unixSide = Unix(); unixSide && !unixSide->MayRemoveFolder(files_, resolved.path)) {
        return {};
    }
    return resolved;
}

void RemovalActions::StartFolderRemoval(const PathGuard& guard, const Text& folder) {
    Resolved resolved = JudgeFolder(guard, folder);
    if (!resolved) return;
    // The running image would keep its folder; a copy removes it after the
    // exit. A link holds nothing: it is deleted itself.
    if (!resolved.link && HoldsOwnImage(resolved.path) && afterExit_->HandOver(*resolved.handle)) {
        return;
    }
    held_.push_back(std::move(resolved.handle));
}

void RemovalActions::RemoveHeldFolders() {
    for (auto& folder : held_) RemoveTree(files_, std::move(folder));
    held_.clear();
}

void RemovalActions::RemoveHandedOverFolder(std::unique_ptr<OpenedFile> folder) {
    if (!folder) return;
    const auto attributes = folder->Attributes();
    if (!attributes || !(*attributes & kAttributeDirectory) || IsLink(*folder, *attributes)) {
        return;
    }
    const auto reported = folder->FinalPath();
    const auto path = reported ? DriveLetterForm(*reported) : std::nullopt;
    if (!path || !IsUsableFolderPath(*path) || !KeptAsNamed(files_, *path)) return;
    if (!FolderGuard().MayRemoveFolder(*path)) return;
    if (const UnixSide* unixSide = Unix(); unixSide && !unixSide->MayRemoveFolder(files_, *path)) return;
    RemoveTree(files_, std::move(folder));
}

bool RemovalActions::HoldsOwnImage(const Text& folder) {
    const auto image = OwnImage();
    return image && LiesInside(*image, folder, SameNames());
}

std::optional<Text> RemovalActions::OwnImage() {
    return afterExit_ ? afterExit_->OwnImage() : std::nullopt;
}

const UnixSide* RemovalActions::Unix() {
    WineSide* wine = shell_.Wine();
    if (!wine) return nullptr;
    if (!unix_) unix_ = UnixSide::Read(files_, *wine);
    return &*unix_;
}

SameName RemovalActions::SameNames() {
    return [this](const Text& a, const Text& b) { return files_.SameName(a, b); };
}

void RemovalActions::OpenCommunityPage(WindowHandle owner) {
    if (!shell_.Elevated()) {
        shell_.Execute({owner, u"open", kCommunityAddress, Text(), Text(), kShowDefault});
        return;
    }
    // Never with our token: the browser would run as the administrator.
    if (shell_.OpenOnDesktop(kCommunityAddress)) return;
    // The desktop shell's own program hands the address to the running desktop.
    const auto windows = shell_.Folder(KnownFolder::Windows);
    const Text system = shell_.SystemDirectory();
    if (!windows || system.empty()) return;
    shell_.Start(
        {*windows + u"\\explorer.exe", u'"' + kCommunityAddress + u'"', system, kShowDefault});
}

PathGuard RemovalActions::FileGuard() { return PathGuard(Areas(), SameNames()); }

PathGuard RemovalActions::FolderGuard() {
    RefusedAreas areas = Areas();
    areas.protectedFolders = ProtectedFolders();
    return PathGuard(std::move(areas), SameNames());
}

RefusedAreas RemovalActions::Areas() {
    RefusedAreas areas;
    const auto area = [this](KnownFolder id) {
        const auto folder = shell_.Folder(id);
        return folder ? AreaPath(*folder).value_or(Text()) : Text();
    };
    areas.windows = area(KnownFolder::Windows);
    areas.programData = area(KnownFolder::ProgramData);
    areas.users = area(KnownFolder::UserProfiles);
    areas.profile = area(KnownFolder::Profile);
    // Where the system keeps them, and where it first made them in the profile.
    std::vector<Text> holders;
    const auto hold = [&](Text folder) {
        for (const Text& held : holders) {
            if (files_.SameName(held, folder)) return;
        }
        holders.push_back(std::move(folder));
    };
    for (KnownFolder id : {KnownFolder::RoamingAppData, KnownFolder::LocalAppData}) {
        if (auto folder = shell_.Folder(id)) hold(std::move(*folder));
    }
    if (const auto profile = shell_.Folder(KnownFolder::Profile)) {
        hold(*profile + kProfileRoaming);
        hold(*profile + kProfileLocal);
    }
    for (const Text& holder : holders) AddAreaPaths(areas.systemData, holder + kSystemData);
    return areas;
}

const std::vector<Text>& RemovalActions::ProtectedFolders() {
    if (!protected_) {
        std::vector<Text> paths;
        for (const Text& folder : shell_.ProtectedFolders()) AddAreaPaths(paths, folder);
        protected_ = std::move(paths);
    }
    return *protected_;
}

// A folder of the system as the file system names it (a link as itself);
// when it cannot be opened, its normalised text.
std::optional<Text> RemovalActions::AreaPath(const Text& folder) {
    std::vector<Text> paths;
    AddAreaPaths(paths, folder);
    if (paths.empty()) return std::nullopt;
    return paths.front();
}

// The folder as AreaPath names it and, when it leads elsewhere, where: a
// link, or one the system does not report (under Wine the user's folders are
// Unix links into the home). Only compared with, never acted on: one open
// each is enough, links above followed by the system.
void RemovalActions::AddAreaPaths(std::vector<Text>& paths, const Text& folder) {
    if (!IsLocalDrivePath(folder)) return;
    auto full = files_.FullPath(folder);
    if (!full || !IsLocalDrivePath(*full)) return;
    const auto finalOf = [](OpenedFile* file) -> std::optional<Text> {
        const auto final = file ? file->FinalPath() : std::nullopt;
        return final ? DriveLetterForm(*final) : std::nullopt;
    };
    auto path = finalOf(files_.Open(*full, OpenFor::Inspection).get());
    paths.push_back(path ? *path : *full);
    // A link the system does not report opens as its target: its own place too.
    if (path && !files_.SameName(*path, *full)) paths.push_back(*full);
    auto target = finalOf(files_.OpenFollowingLinks(*full).get());
    if (target && !files_.SameName(*target, paths.back())) paths.push_back(std::move(*target));
}

std::optional<Text> RemovalActions::OwnFolder(const PathGuard& guard, KnownFolder id) {
    const auto folder = shell_.Folder(id);
    if (!folder) return std::nullopt;
    const Resolved resolved =
        ResolveFollowing(files_, *folder, Expect::Folder, OpenFor::Inspection);
    if (!resolved || !guard.MayUseFolder(resolved.path)) return std::nullopt;
    return resolved.path;
}

}  // namespace uninstall
