#include "uninstall/Removal.h"

#include "uninstall/Resolution.h"
#include "uninstall/Tree.h"

namespace uninstall {

const Text kGameDataFolder = u"\\.minecraft";
const Text kDesktopShortcut = u"\\Tessarine.lnk";
const Text kCommunityAddress = u"https://vk.com/tessarine";

namespace {

bool IsFile(FileSystem& files, const Text& path, const Text& file) {
    const Resolved seen = Resolve(files, path, Expect::File, OpenFor::Inspection);
    return seen && files.SameName(seen.path, file);
}

}  // namespace

DeleteResult DeleteFile(FileSystem& files, const PathGuard& guard, const Text& path,
                        const std::optional<Text>& keep) {
    const Resolved file = Resolve(files, path, Expect::File, OpenFor::Deletion);
    if (!file) {
        // The program holds its own image without delete sharing, so that is
        // never opened for deletion: it is told by its path as resolved.
        if (keep && file.error == kErrorSharingViolation && IsFile(files, path, *keep)) {
            return {false, 0, true};
        }
        return {false, file.error, file.refused};
    }
    if (!guard.MayDeleteFile(file.path)) return {false, 0, true};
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
    const PathGuard guard = Guard();
    if (const auto roaming = OwnFolder(guard, KnownFolder::RoamingAppData)) {
        StartFolderRemoval(guard, *roaming + kGameDataFolder);
    }
    StartFolderRemoval(guard, installFolder);
    if (const auto desktop = OwnFolder(guard, KnownFolder::Desktop)) {
        DeleteFile(files_, guard, *desktop + kDesktopShortcut);
    }
}

void RemovalActions::StartFolderRemoval(const PathGuard& guard, const Text& folder) {
    if (!IsUsableFolderPath(folder)) return;
    Resolved resolved = Resolve(files_, folder, Expect::Folder, OpenFor::Removal);
    if (!resolved || !IsUsableFolderPath(resolved.path)) return;
    if (!guard.MayRemoveFolder(resolved.path)) return;
    // The running image would keep its folder; a copy removes it after the exit.
    if (HoldsOwnImage(resolved.path) && afterExit_->HandOver(*resolved.handle)) return;
    held_.push_back(std::move(resolved.handle));
}

void RemovalActions::RemoveHeldFolders() {
    for (auto& folder : held_) RemoveTree(std::move(folder));
    held_.clear();
}

void RemovalActions::RemoveHandedOverFolder(std::unique_ptr<OpenedFile> folder) {
    if (!folder || IsLink(*folder)) return;
    const auto attributes = folder->Attributes();
    const auto reported = folder->FinalPath();
    const auto path = reported ? DriveLetterForm(*reported) : std::nullopt;
    if (!attributes || !(*attributes & kAttributeDirectory) || !path) return;
    if (!IsUsableFolderPath(*path) || !KeptAsNamed(files_, *path)) return;
    if (!Guard().MayRemoveFolder(*path)) return;
    RemoveTree(std::move(folder));
}

bool RemovalActions::HoldsOwnImage(const Text& folder) {
    const auto image = OwnImage();
    return image && LiesInside(*image, folder, SameNames());
}

std::optional<Text> RemovalActions::OwnImage() {
    return afterExit_ ? afterExit_->OwnImage() : std::nullopt;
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

PathGuard RemovalActions::Guard() {
    RefusedAreas areas;
    const auto area = [this](KnownFolder id) {
        const auto folder = shell_.Folder(id);
        return folder ? AreaPath(*folder).value_or(Text()) : Text();
    };
    areas.windows = area(KnownFolder::Windows);
    areas.programData = area(KnownFolder::ProgramData);
    areas.users = area(KnownFolder::UserProfiles);
    areas.profile = area(KnownFolder::Profile);
    for (const Text& folder : shell_.ProtectedFolders()) {
        if (auto path = AreaPath(folder)) areas.protectedFolders.push_back(std::move(*path));
    }
    return PathGuard(std::move(areas), SameNames());
}

// A folder of the system as the file system names it; when it cannot be
// opened (missing, or itself a link), its normalised text.
std::optional<Text> RemovalActions::AreaPath(const Text& folder) {
    const Resolved resolved = Resolve(files_, folder, Expect::Folder, OpenFor::Inspection);
    if (resolved) return resolved.path;
    if (!IsLocalDrivePath(folder)) return std::nullopt;
    auto full = files_.FullPath(folder);
    if (!full || !IsLocalDrivePath(*full)) return std::nullopt;
    return full;
}

std::optional<Text> RemovalActions::OwnFolder(const PathGuard& guard, KnownFolder id) {
    const auto folder = shell_.Folder(id);
    if (!folder) return std::nullopt;
    const Resolved resolved = Resolve(files_, *folder, Expect::Folder, OpenFor::Inspection);
    if (!resolved || !guard.InsideProfile(resolved.path)) return std::nullopt;
    return resolved.path;
}

}  // namespace uninstall
