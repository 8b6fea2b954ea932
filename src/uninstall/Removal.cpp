#include "uninstall/Removal.h"

#include <algorithm>

#include "uninstall/Resolution.h"

namespace uninstall {

namespace {

bool IsFile(FileSystem& files, const Text& path, const Text& file) {
    const Resolved seen = Resolve(files, path, Expect::File, OpenFor::Inspection);
    return seen && files.SameName(seen->path, file);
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
    const RemovalPolicy& policy;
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
        chain.policy.RemoveTree(std::move(entry));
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

bool IsMissing(std::uint32_t error) {
    return error == kErrorFileNotFound || error == kErrorPathNotFound ||
           error == kErrorFilenameTooLong;
}

Deletion RemovalActions::DeleteFile(const Text& path, FileLink link) {
    using Outcome = Deletion::Outcome;
    const RemovalPolicy& policy = Policy();
    const Resolved file = Resolve(files_, path, Expect::File, OpenFor::Deletion);
    if (!file) {
        if (Refused(file)) return {Outcome::Refused, 0, RuleOf(file.error())};
        // The program holds its own image without delete sharing, so that is
        // never opened for deletion: it is told by its path as resolved.
        const auto& image = policy.OwnImage();
        if (image && file.error().Code() == kErrorSharingViolation &&
            IsFile(files_, path, *image)) {
            return {Outcome::Refused, 0, Rule::OwnImage};
        }
        return {Outcome::OpenFailed, file.error().Code()};
    }
    if (file->link && link == FileLink::Refused) return {Outcome::Refused, 0, Rule::Link};
    if (const auto rule = policy.FileVerdict(file->path)) return {Outcome::Refused, 0, *rule};
    const auto deleted = file->handle->Delete();
    if (!deleted) return {Outcome::DeleteFailed, deleted.error().Code()};
    return {Outcome::Deleted};
}

bool CannotPass(const Text& path, const Deletion& deletion) {
    if (Deleted(deletion)) return false;
    if (Refused(deletion) || path.empty()) return true;
    // A running image: the open for deletion succeeds, the deletion is refused.
    const bool runningImage =
        deletion.outcome == Deletion::Outcome::DeleteFailed && deletion.code == kErrorAccessDenied;
    return !runningImage && deletion.code != kErrorSharingViolation;
}

bool RemovalActions::LauncherGone(const Text& path, const Deletion& deletion) {
    // Only a file that could not be opened, as one that is not there.
    if (deletion.outcome != Deletion::Outcome::OpenFailed || !IsMissing(deletion.code)) {
        return false;
    }
    if (!HasLocalDriveForm(path) || !IsUsableFolderPath(path) || HasIconIndex(path)) return false;
    // Plain: normalising it changes nothing but its separators. A path that no
    // file system could hold is not handed to the system: its names must be so.
    Text plain = path;
    std::replace(plain.begin(), plain.end(), u'/', u'\\');
    if (IsHoldable(plain)) {
        const auto full = files_.FullPath(path);
        if (!full || *full != plain) return false;
    } else if (!NamesKept(plain) || plain.find(u"\\\\", 2) != Text::npos) {
        return false;
    }
    // The nearest folder above that is there, resolved as every path, then
    // the names below it, judged as the file they would name.
    Text above = plain;
    Text below;
    for (;;) {
        const auto split = above.rfind(u'\\');
        if (split == Text::npos || split < 2) return false;
        below = above.substr(split) + below;
        above = above.substr(0, split);
        if (!IsHoldable(above)) continue;  // nothing is there
        auto reached = ReachedFolder(above);
        if (!reached) {
            if (!IsMissing(reached.error().Code())) return false;
            continue;
        }
        // A drive's root keeps its separator; under Wine any folder may be one.
        const Text folder = *reached;
        if (reached->ends_with(u'\\')) reached->pop_back();
        const Text file = *reached + below;
        const bool kept = IsHoldable(file) ? KeptAsNamed(files_, file) : NamesKept(file);
        // The Unix side judges by folders that are there: the nearest one above.
        return kept && Policy().MayDeleteFileIn(folder, file);
    }
}

base::Result<Text> RemovalActions::ReachedFolder(const Text& folder) {
    const Text path = folder.size() == 2 ? folder + u"\\" : folder;
    Resolved resolved = ResolveFollowing(files_, path, Expect::Folder, OpenFor::Inspection);
    if (resolved) return std::move(resolved->path);
    if (!Refused(resolved)) return resolved.error();
    // Refused as a drive's root, which no removal takes: it is there all the same.
    TSU_ASSIGN(const auto opened, files_.OpenFollowingLinks(path));
    auto root = DriveLetterPath(*opened);
    if (!root || root->size() != 3) return Refusal(Rule::NotALocalPath);
    return *std::move(root);
}

bool RemovalActions::Left(const Text& path, Expect expect) {
    if (expect == Expect::Folder && !IsUsableFolderPath(path)) return false;
    const Resolved seen = Resolve(files_, path, expect, OpenFor::Inspection);
    if (!seen) return !Refused(seen) && !IsMissing(seen.error().Code());
    return expect == Expect::File ? Policy().MayDeleteFile(seen->path)
                                  : Policy().MayRemoveFolder(seen->path);
}

std::optional<Text> RemovalActions::GameDataFolder() {
    const auto roaming = OwnFolder(KnownFolder::RoamingAppData);
    if (!roaming) return std::nullopt;
    return *roaming + kGameDataFolder;
}

std::optional<Text> RemovalActions::DesktopShortcut() {
    const auto desktop = OwnFolder(KnownFolder::Desktop);
    if (!desktop) return std::nullopt;
    return *desktop + kDesktopShortcut;
}

std::optional<RemovalActions::ShortcutDeletion> RemovalActions::DeleteShortcut() {
    auto shortcut = DesktopShortcut();
    if (!shortcut) return std::nullopt;
    const Deletion deletion = DeleteFile(*shortcut, FileLink::Itself);
    return ShortcutDeletion{*std::move(shortcut), deletion};
}

Resolved RemovalActions::JudgeFolder(const Text& folder) {
    if (!IsUsableFolderPath(folder)) return Refusal(Rule::UnusableText);
    Resolved resolved = Resolve(files_, folder, Expect::Folder, OpenFor::Removal);
    if (!resolved) return resolved;
    // A link is judged where it lies, as a folder there would be.
    if (const auto rule = Policy().FolderVerdict(resolved->path)) return Refusal(*rule);
    return resolved;
}

RemovalActions::Taken RemovalActions::TakeFolder(const Text& folder) {
    Resolved resolved = JudgeFolder(folder);
    if (!resolved) return {nullptr, false, Text(), std::move(resolved).error()};
    // The running image would keep its folder; a copy removes it after the
    // exit. A link holds nothing: it is deleted itself.
    if (!resolved->link && HoldsOwnImage(resolved->path) &&
        system_.afterExit->HandOver(*resolved->handle)) {
        return {nullptr, true, std::move(resolved->path), std::nullopt};
    }
    return {std::move(resolved->handle), false, std::move(resolved->path), std::nullopt};
}

RemovedTree RemovalActions::RemoveFolder(std::unique_ptr<OpenedFile> folder, RunLog* log) {
    return Policy().RemoveTree(std::move(folder), log);
}

std::optional<Text> RemovalActions::HandedOverPath(OpenedFile& folder) {
    const auto attributes = folder.Attributes();
    if (!attributes || !(*attributes & kAttributeDirectory) || IsLink(folder, *attributes)) {
        return std::nullopt;
    }
    auto path = DriveLetterPath(folder);
    if (!path || !Policy().MayRemoveFolder(*path)) return std::nullopt;
    return path;
}

bool RemovalActions::FinishAfterExit(Opened opened, const Text& image, bool recorded) {
    std::unique_ptr<OpenedFile> folder = opened ? *std::move(opened) : nullptr;
    const auto path = folder ? HandedOverPath(*folder) : std::nullopt;
    if (!path || !LiesInside(image, *path, SameNames())) return false;
    const auto gameData = recorded ? GameDataFolder() : std::nullopt;
    const auto shortcut = recorded ? DesktopShortcut() : std::nullopt;
    if (gameData) {
        if (auto taken = TakeFolder(*gameData); taken.held) RemoveFolder(std::move(taken.held));
    }
    if (shortcut) DeleteFile(*shortcut, FileLink::Itself);

    const Chain chain{files_, Policy(), NamesBelow(*path, image)};
    RemoveAllBut(chain, *folder, *path, 0);
    // The uninstaller stays with whatever cannot go, so that it can run again.
    if ((gameData && Left(*gameData, Expect::Folder)) ||
        (shortcut && Left(*shortcut, Expect::File)) || !HoldsOnly(chain, *folder, *path, 0)) {
        return false;
    }
    DeleteAtEnd(chain, *folder, *path, 0);
    Policy().RemoveTree(std::move(folder));
    return !Left(*path, Expect::Folder);
}

bool RemovalActions::HoldsOwnImage(const Text& folder) {
    const auto& image = Policy().OwnImage();
    return image && LiesInside(*image, folder, SameNames());
}

const RemovalPolicy& RemovalActions::Policy() {
    if (!policy_) {
        const auto image = system_.afterExit ? system_.afterExit->OwnImage() : std::nullopt;
        policy_.emplace(RemovalPolicy::Read(system_, image));
    }
    return *policy_;
}

SameName RemovalActions::SameNames() {
    return [this](const Text& a, const Text& b) { return files_.SameName(a, b); };
}

void RemovalActions::OpenCommunityPage(WindowHandle owner) {
    if (!system_.processes.Elevated()) {
        system_.desktop.Execute({owner, u"open", kCommunityAddress, Text(), Text(), kShowDefault});
        return;
    }
    // Never with our token: the browser would run as the administrator.
    if (system_.desktop.OpenOnDesktop(kCommunityAddress)) return;
    // The desktop shell's own program hands the address to the running desktop.
    const auto windows = system_.folders.Folder(KnownFolder::Windows);
    const auto system = system_.folders.SystemDirectory();
    if (!windows || !system || system->empty()) return;
    system_.processes.Start(
        {*windows + u"\\explorer.exe", u'"' + kCommunityAddress + u'"', *system, kShowDefault});
}

std::optional<Text> RemovalActions::OwnFolder(KnownFolder id) {
    const auto folder = system_.folders.Folder(id);
    if (!folder) return std::nullopt;
    const Resolved resolved =
        ResolveFollowing(files_, *folder, Expect::Folder, OpenFor::Inspection);
    if (!resolved || !Policy().MayUseFolder(resolved->path)) return std::nullopt;
    return resolved->path;
}

}  // namespace uninstall
