#include "uninstall/Resolution.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace uninstall {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool HasDriveRoot(const Text& path) {
    return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && IsSeparator(path[2]);
}

// "C:\a\b" gives "C:\a"; "C:\a" gives "C:\".
Text ParentOf(const Text& path) {
    const auto last = path.rfind(u'\\');
    return last <= 2 ? path.substr(0, 3) : path.substr(0, last);
}

std::vector<Text> Components(const Text& normalised) {
    std::vector<Text> parts;
    std::size_t start = 3;
    while (start < normalised.size()) {
        std::size_t end = normalised.find(u'\\', start);
        if (end == Text::npos) end = normalised.size();
        if (end > start) parts.push_back(normalised.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool HasLocalDriveForm(const Text& path) {
    if (!HasDriveRoot(path)) return false;
    if (std::any_of(path.begin(), path.end(), [](char16_t c) { return c < 0x20; })) return false;
    return path.find(u':', 2) == Text::npos;
}

bool IsHoldable(const Text& path) {
    if (path.size() > kMaxPathChars) return false;
    std::size_t name = 0;
    for (char16_t c : path) {
        name = IsSeparator(c) ? 0 : name + 1;
        if (name > kMaxNameChars) return false;
    }
    return true;
}

bool IsLocalDrivePath(const Text& path) { return HasLocalDriveForm(path) && IsHoldable(path); }

bool NamesKept(const Text& path) {
    for (const Text& part : Components(path)) {
        if (part == u"." || part == u".." || part.back() == u'.' || part.back() == u' ') {
            return false;
        }
    }
    return true;
}

bool KeptAsNamed(FileSystem& files, const Text& path) {
    if (!NamesKept(path)) return false;
    const auto normalised = files.FullPath(path);
    return normalised && *normalised == path;
}

std::optional<Text> DriveLetterForm(const Text& finalPath) {
    constexpr std::u16string_view kLong = u"\\\\?\\";
    const Text path = finalPath.starts_with(kLong) ? finalPath.substr(kLong.size()) : finalPath;
    if (!HasDriveRoot(path) || path[2] != u'\\' || !IsLocalDrivePath(path)) return std::nullopt;
    return path;
}

bool IsSystemOwned(std::uint32_t attributes) {
    constexpr std::uint32_t kBoth = kAttributeHidden | kAttributeSystem;
    return (attributes & kBoth) == kBoth;
}

Text ChildPath(const Text& folder, const Text& name) {
    return folder + (folder.size() > 3 ? u"\\" : u"") + name;
}

std::optional<Text> DriveLetterPath(OpenedFile& file) {
    const auto reported = file.FinalPath();
    return reported ? DriveLetterForm(*reported) : std::nullopt;
}

std::optional<Text> OwnFinalPath(FileSystem& files, OpenedFile& entry, const Text& expected) {
    auto final = DriveLetterPath(entry);
    if (!final || !files.SameName(*final, expected)) return std::nullopt;
    return final;
}

bool IsLink(OpenedFile& file, std::uint32_t attributes) {
    if (!(attributes & kAttributeReparsePoint)) return false;
    const auto tag = file.ReparseTag();
    return !tag || IsNameSurrogate(*tag);
}

namespace {

// The absolute, normalised form of a local drive path that names more than a
// root; refused for any other, and failed as missing for one that no file
// system could hold, which names nothing there.
base::Result<Text> Normalised(FileSystem& files, const Text& path) {
    if (!HasLocalDriveForm(path)) return Refusal(Rule::NotALocalPath);
    if (!IsHoldable(path)) return base::Error::System(kErrorFilenameTooLong);
    auto normalised = files.FullPath(path);
    if (!normalised || !IsLocalDrivePath(*normalised) || (*normalised)[2] != u'\\' ||
        Components(*normalised).empty()) {
        return Refusal(Rule::NotALocalPath);
    }
    return *std::move(normalised);
}

// Where the system takes path, following every link: its final path in
// drive-letter form.
base::Result<Text> Reached(FileSystem& files, const Text& path) {
    TSU_ASSIGN(const auto handle, files.OpenFollowingLinks(path));
    auto reached = DriveLetterPath(*handle);
    if (!reached) return Refusal(Rule::NotALocalPath);
    return *std::move(reached);
}

// Opens the components of a final path one at a time from its drive's root,
// without following links: every component but the last a plain folder, each
// the child of the one before, the last of the expected kind and, when
// lastMayBeLink, possibly a link.
Resolved Walk(FileSystem& files, const Text& path, Expect expect, OpenFor purpose,
              bool lastMayBeLink) {
    const std::vector<Text> parts = Components(path);
    if (parts.empty())
        return Refusal(Rule::DriveRoot);  // a drive's root is neither file nor removable folder

    Text opened = path.substr(0, 3);
    auto root = files.Open(opened, OpenFor::Inspection);
    if (!root) return root.error();
    std::unique_ptr<OpenedFile> handle = *std::move(root);
    auto parent = DriveLetterPath(*handle);
    if (!parent) return Refusal(Rule::NotALocalPath);

    bool link = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        opened += (i == 0 ? Text() : Text(u"\\")) + parts[i];
        auto next = files.Open(opened, last ? purpose : OpenFor::Inspection);
        if (!next) return next.error();
        handle = *std::move(next);
        const auto attributes = handle->Attributes();
        if (!attributes) return Refusal(Rule::Unreadable);
        link = IsLink(*handle, *attributes);
        if (link && !(last && lastMayBeLink)) {
            return Refusal(last ? Rule::Link : Rule::LinkOnTheWay);
        }
        const bool directory = (*attributes & kAttributeDirectory) != 0;
        if (directory != (!last || expect == Expect::Folder)) return Refusal(Rule::WrongKind);
        // The system's own folders at a root ($Recycle.Bin, System Volume
        // Information) and all inside them.
        if (IsSystemOwned(*attributes)) return Refusal(Rule::SystemOwned);
        // Each component must be the child of the one checked before it, by
        // its own name: a link the system does not report (Wine's Unix
        // links) opens as its target, under the target's name.
        auto final = OwnFinalPath(files, *handle, ChildPath(*parent, parts[i]));
        if (!final) return Refusal(Rule::UnreportedLink);
        parent = std::move(final);
    }
    if (!KeptAsNamed(files, *parent)) return Refusal(Rule::NameChanged);
    return ResolvedPath{std::move(*parent), std::move(handle), link};
}

}  // namespace

Resolved Resolve(FileSystem& files, const Text& path, Expect expect, OpenFor purpose) {
    TSU_ASSIGN(const auto normalised, Normalised(files, path));
    const auto split = normalised.rfind(u'\\');
    TSU_ASSIGN(const Text holder, Reached(files, ParentOf(normalised)));
    // The last name as its folder lists it: a short name stands for its long one.
    Text name = normalised.substr(split + 1);
    if (const auto folder = files.Open(holder, OpenFor::Listing)) {
        if (auto listed = (*folder)->LongName(name)) name = *std::move(listed);
    }
    return Walk(files, ChildPath(holder, name), expect, purpose, true);
}

Resolved ResolveFollowing(FileSystem& files, const Text& path, Expect expect, OpenFor purpose) {
    TSU_ASSIGN(const auto normalised, Normalised(files, path));
    TSU_ASSIGN(const Text reached, Reached(files, normalised));
    return Walk(files, reached, expect, purpose, false);
}

}  // namespace uninstall
