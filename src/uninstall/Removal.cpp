#include "uninstall/Removal.h"

#include <algorithm>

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
    return seen && files.SameName(seen->path, file);
}

bool IsMissing(std::uint32_t error) {
    return error == kErrorFileNotFound || error == kErrorPathNotFound;
}

// An icon index after the path: "...\Tessarine.exe,0", ",-101".
bool HasIconIndex(const Text& path) {
    const auto comma = path.rfind(u',');
    if (comma == Text::npos) return false;
    std::size_t digits = comma + 1;
    if (digits < path.size() && path[digits] == u'-') ++digits;
    return digits < path.size() && path.find_first_not_of(u"0123456789", digits) == Text::npos;
}

bool IsPlainFolder(OpenedFile& entry) {
    const auto attributes = entry.Attributes();
    return attributes && (*attributes & kAttributeDirectory) && !IsLink(entry, *attributes);
}

// The names from a folder down to a path inside it.
std::vector<Text> NamesBelow(const Text& folder, const Text& path) {
    std::vector<Text> names;
    for (std::size_t start = folder.size() + 1; start < path.size();) {
        std::size_t end = path.find(u'\\', start);
        if (end == Text::npos) end = path.size();
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// The folders and the file a removal keeps: the names from a folder down to
// the file, matched as the file system compares names.
struct Chain {
    FileSystem& files;
    std::vector<Text> names;

    bool Last(std::size_t at) const { return at + 1 == names.size(); }
};

// An entry of folder (whose final path is path) opened with its own final
// path: a link the system does not report opens as its target, and is
// neither entered nor deleted.
std::unique_ptr<OpenedFile> OwnChild(FileSystem& files, OpenedFile& folder, const Text& path,
                                     const Text& name, Text& childPath) {
    auto entry = folder.OpenChild(name);
    if (!entry) return nullptr;
    auto own = OwnFinalPath(files, **entry, ChildPath(path, name));
    if (!own) return nullptr;
    childPath = std::move(*own);
    return *std::move(entry);
}

// Removes everything in folder but the entry at the end of chain (from its
// name at on) and the folders that lead to it.
void RemoveAllBut(const Chain& chain, OpenedFile& folder, const Text& path, std::size_t at) {
    const auto names = folder.List();
    if (!names) return;
    for (const Text& name : *names) {
        Text childPath;
        auto entry = OwnChild(chain.files, folder, path, name, childPath);
        if (!entry) continue;
        if (chain.files.SameName(name, chain.names[at])) {
            if (chain.Last(at)) continue;
            if (IsPlainFolder(*entry)) {
                RemoveAllBut(chain, *entry, childPath, at + 1);
                continue;
            }
        }
        RemoveTree(chain.files, std::move(entry));
    }
}

// Whether folder holds nothing but the folders of chain down to its last entry.
bool HoldsOnly(const Chain& chain, OpenedFile& folder, const Text& path, std::size_t at) {
    const auto names = folder.List();
    if (!names) return false;
    for (const Text& name : *names) {
        if (!chain.files.SameName(name, chain.names[at])) return false;
        if (chain.Last(at)) continue;
        Text childPath;
        const auto entry = OwnChild(chain.files, folder, path, name, childPath);
        if (!entry || !IsPlainFolder(*entry) || !HoldsOnly(chain, *entry, childPath, at + 1)) {
            return false;
        }
    }
    return true;
}

// Deletes the last entry of chain, reached through its folders.
void DeleteAtEnd(const Chain& chain, OpenedFile& folder, const Text& path, std::size_t at) {
    Text childPath;
    const auto entry = OwnChild(chain.files, folder, path, chain.names[at], childPath);
    if (!entry) return;
    if (chain.Last(at)) {
        const auto attributes = entry->Attributes();
        if (attributes && !(*attributes & kAttributeDirectory)) base::Ignore(entry->Delete());
    } else if (IsPlainFolder(*entry)) {
        DeleteAtEnd(chain, *entry, childPath, at + 1);
    }
}

}  // namespace

Deletion DeleteFile(FileSystem& files, const PathGuard& guard, const Text& path, FileLink link,
                    const std::optional<Text>& keep, const UnixSide* unixSide) {
    const Resolved file = Resolve(files, path, Expect::File, OpenFor::Deletion);
    if (!file) {
        // The program holds its own image without delete sharing, so that is
        // never opened for deletion: it is told by its path as resolved.
        if (keep && file.error().Code() == kErrorSharingViolation && IsFile(files, path, *keep)) {
            return Refusal();
        }
        return file.error();
    }
    if (file->link && link == FileLink::Refused) return Refusal();
    if (!guard.MayDeleteFile(file->path)) return Refusal();
    if (unixSide && !unixSide->MayDeleteFile(files, file->path)) return Refusal();
    if (keep && files.SameName(file->path, *keep)) return Refusal();
    return file->handle->Delete();
}

bool CannotPass(const Text& path, const Deletion& deletion) {
    if (Deleted(deletion)) return false;
    if (Refused(deletion) || path.empty()) return true;
    const std::uint32_t error = ErrorCode(deletion);
    // A running image: the open for deletion succeeds, the deletion is refused.
    const bool runningImage = deletion && error == kErrorAccessDenied;
    return !runningImage && error != kErrorSharingViolation;
}

bool RemovalActions::LauncherGone(const Text& path, const Deletion& deletion) {
    // Only a file that could not be opened, as one that is not there.
    if (deletion || !IsMissing(deletion.error().Code())) return false;
    if (!IsLocalDrivePath(path) || !IsUsableFolderPath(path) || HasIconIndex(path)) return false;
    // Plain: normalising it changes nothing but its separators.
    Text plain = path;
    std::replace(plain.begin(), plain.end(), u'/', u'\\');
    const auto full = files_.FullPath(path);
    if (!full || *full != plain) return false;
    // The nearest folder above that is there, resolved as every path, then
    // the names below it, judged as the file they would name.
    Text above = *full;
    Text below;
    for (;;) {
        const auto split = above.rfind(u'\\');
        if (split == Text::npos || split < 2) return false;
        below = above.substr(split) + below;
        above = above.substr(0, split);
        std::optional<Text> reached;
        if (above.size() == 2) {
            const auto root = files_.Open(above + u"\\", OpenFor::Inspection);
            if (root) reached = DriveLetterPath(**root);
            if (!reached) return false;
            reached->pop_back();
        } else {
            Resolved folder = ResolveFollowing(files_, above, Expect::Folder, OpenFor::Inspection);
            if (!folder) {
                if (!IsMissing(folder.error().Code())) return false;
                continue;
            }
            reached = std::move(folder->path);
        }
        const Text file = *reached + below;
        const auto image = OwnImage();
        if (!KeptAsNamed(files_, file) || !FileGuard().MayDeleteFile(file)) return false;
        if (image && files_.SameName(file, *image)) return false;
        // The Unix side judges by folders that are there: the first one below.
        const UnixSide* unixSide = Unix();
        return !unixSide ||
               unixSide->MayDeleteFile(files_, *reached + below.substr(0, below.find(u'\\', 1)));
    }
}

bool RemovalActions::AnythingLeft(const Text& installFolder) {
    const PathGuard guard = FolderGuard();
    const auto gameData = GameDataFolder(guard);
    const auto shortcut = DesktopShortcut(guard);
    return Left(guard, installFolder, Expect::Folder) ||
           (gameData && Left(guard, *gameData, Expect::Folder)) ||
           (shortcut && Left(guard, *shortcut, Expect::File));
}

bool RemovalActions::Left(const PathGuard& guard, const Text& path, Expect expect) {
    if (expect == Expect::Folder && !IsUsableFolderPath(path)) return false;
    const Resolved seen = Resolve(files_, path, expect, OpenFor::Inspection);
    if (!seen) return !Refused(seen) && !IsMissing(seen.error().Code());
    const UnixSide* unixSide = Unix();
    if (expect == Expect::File) {
        return guard.MayDeleteFile(seen->path) &&
               (!unixSide || unixSide->MayDeleteFile(files_, seen->path));
    }
    return IsUsableFolderPath(seen->path) && guard.MayRemoveFolder(seen->path) &&
           (!unixSide || unixSide->MayRemoveFolder(files_, seen->path));
}

std::optional<Text> RemovalActions::GameDataFolder(const PathGuard& guard) {
    const auto roaming = OwnFolder(guard, KnownFolder::RoamingAppData);
    if (!roaming) return std::nullopt;
    return *roaming + kGameDataFolder;
}

std::optional<Text> RemovalActions::DesktopShortcut(const PathGuard& guard) {
    const auto desktop = OwnFolder(guard, KnownFolder::Desktop);
    if (!desktop) return std::nullopt;
    return *desktop + kDesktopShortcut;
}

void RemovalActions::FinalCleanup(const Text& installFolder) {
    const PathGuard guard = FolderGuard();
    if (const auto roaming = OwnFolder(guard, KnownFolder::RoamingAppData)) {
        StartFolderRemoval(guard, *roaming + kGameDataFolder);
    }
    StartFolderRemoval(guard, installFolder);
    if (const auto desktop = OwnFolder(guard, KnownFolder::Desktop)) {
        base::Ignore(DeleteFile(files_, guard, *desktop + kDesktopShortcut, FileLink::Itself,
                                std::nullopt, Unix()));
    }
}

Resolved RemovalActions::JudgeFolder(const PathGuard& guard, const Text& folder) {
    if (!IsUsableFolderPath(folder)) return Refusal();
    Resolved resolved = Resolve(files_, folder, Expect::Folder, OpenFor::Removal);
    if (!resolved) return resolved;
    if (!IsUsableFolderPath(resolved->path)) return Refusal();
    // A link is judged where it lies, as a folder there would be.
    if (!guard.MayRemoveFolder(resolved->path)) return Refusal();
    if (const UnixSide* unixSide = Unix();
        unixSide && !unixSide->MayRemoveFolder(files_, resolved->path)) {
        return Refusal();
    }
    return resolved;
}

void RemovalActions::StartFolderRemoval(const PathGuard& guard, const Text& folder) {
    Resolved resolved = JudgeFolder(guard, folder);
    if (!resolved) return;
    // The running image would keep its folder; a copy removes it after the
    // exit. A link holds nothing: it is deleted itself.
    if (!resolved->link && HoldsOwnImage(resolved->path) &&
        afterExit_->HandOver(*resolved->handle)) {
        handedOver_ = true;
        return;
    }
    held_.push_back(std::move(resolved->handle));
}

void RemovalActions::RemoveHeldFolders() {
    for (auto& folder : held_) RemoveTree(files_, std::move(folder));
    held_.clear();
}

std::optional<Text> RemovalActions::HandedOverPath(OpenedFile& folder) {
    const auto attributes = folder.Attributes();
    if (!attributes || !(*attributes & kAttributeDirectory) || IsLink(folder, *attributes)) {
        return std::nullopt;
    }
    auto path = DriveLetterPath(folder);
    if (!path || !IsUsableFolderPath(*path) || !KeptAsNamed(files_, *path)) return std::nullopt;
    if (!FolderGuard().MayRemoveFolder(*path)) return std::nullopt;
    if (const UnixSide* unixSide = Unix(); unixSide && !unixSide->MayRemoveFolder(files_, *path)) {
        return std::nullopt;
    }
    return path;
}

bool RemovalActions::FinishAfterExit(Opened opened, const Text& image, bool recorded) {
    std::unique_ptr<OpenedFile> folder = opened ? *std::move(opened) : nullptr;
    const auto path = folder ? HandedOverPath(*folder) : std::nullopt;
    if (!path || !LiesInside(image, *path, SameNames())) return false;
    const PathGuard guard = FolderGuard();
    const auto gameData = recorded ? GameDataFolder(guard) : std::nullopt;
    const auto shortcut = recorded ? DesktopShortcut(guard) : std::nullopt;
    if (gameData) StartFolderRemoval(guard, *gameData);
    RemoveHeldFolders();
    if (shortcut) {
        base::Ignore(DeleteFile(files_, guard, *shortcut, FileLink::Itself, std::nullopt, Unix()));
    }

    const Chain chain{files_, NamesBelow(*path, image)};
    RemoveAllBut(chain, *folder, *path, 0);
    // The uninstaller stays with whatever cannot go, so that it can run again.
    if ((gameData && Left(guard, *gameData, Expect::Folder)) ||
        (shortcut && Left(guard, *shortcut, Expect::File)) ||
        !HoldsOnly(chain, *folder, *path, 0)) {
        return false;
    }
    DeleteAtEnd(chain, *folder, *path, 0);
    RemoveTree(files_, std::move(folder));
    return !Left(guard, *path, Expect::Folder);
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
    const auto system = shell_.SystemDirectory();
    if (!windows || !system || system->empty()) return;
    shell_.Start(
        {*windows + u"\\explorer.exe", u'"' + kCommunityAddress + u'"', *system, kShowDefault});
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
    const auto finalOf = [](const Opened& file) {
        return file ? DriveLetterPath(**file) : std::nullopt;
    };
    auto path = finalOf(files_.Open(*full, OpenFor::Inspection));
    paths.push_back(path ? *path : *full);
    // A link the system does not report opens as its target: its own place too.
    if (path && !files_.SameName(*path, *full)) paths.push_back(*full);
    auto target = finalOf(files_.OpenFollowingLinks(*full));
    if (target && !files_.SameName(*target, paths.back())) paths.push_back(std::move(*target));
}

std::optional<Text> RemovalActions::OwnFolder(const PathGuard& guard, KnownFolder id) {
    const auto folder = shell_.Folder(id);
    if (!folder) return std::nullopt;
    const Resolved resolved =
        ResolveFollowing(files_, *folder, Expect::Folder, OpenFor::Inspection);
    if (!resolved || !guard.MayUseFolder(resolved->path)) return std::nullopt;
    return resolved->path;
}

}  // namespace uninstall
