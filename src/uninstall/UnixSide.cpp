#include "uninstall/UnixSide.h"

#include <algorithm>
#include <string_view>

#include "uninstall/Resolution.h"

namespace uninstall {
namespace {

constexpr std::u16string_view kNtPrefix = u"\\??\\";
constexpr std::u16string_view kUnixRoot = u"\\\\?\\unix\\";
// Where every prefix keeps its drives, as Wine names a drive's root.
constexpr std::u16string_view kDriveC = u"/dosdevices/c:/";
constexpr char16_t kHomeVariable[] = u"WINEHOMEDIR";
constexpr char16_t kPrefixVariable[] = u"WINECONFIGDIR";

bool Contains(const std::vector<FileIdentity>& identities, const FileIdentity& identity) {
    return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

// "X:\a\b" gives "X:\", "X:\a", "X:\a\b"; "\\?\unix\a" gives "\\?\unix\",
// "\\?\unix\a". base is the part that names the root.
std::vector<Text> Chain(const Text& path, std::size_t base) {
    std::vector<Text> chain{path.substr(0, base)};
    std::size_t start = base;
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == Text::npos) end = path.size();
        if (end > start) chain.push_back(path.substr(0, end));
        start = end + 1;
    }
    return chain;
}

base::Result<FileIdentity> IdentityOf(FileSystem& files, const Text& path) {
    TSU_ASSIGN(const auto opened, files.OpenFollowingLinks(path));
    return opened->Identity();
}

// A drive-letter path from "\??\X:\...", normalised; nullopt for any other form.
std::optional<Text> DrivePath(FileSystem& files, const Text& ntPath) {
    if (!ntPath.starts_with(kNtPrefix)) return std::nullopt;
    const Text path = ntPath.substr(kNtPrefix.size());
    if (!IsLocalDrivePath(path)) return std::nullopt;
    auto full = files.FullPath(path);
    if (!full || !IsLocalDrivePath(*full) || (*full)[2] != u'\\') return std::nullopt;
    return *std::move(full);
}

// Wine's own name for a Unix path: "/srv/a" as "\\?\unix\srv\a".
Text UnixName(std::u16string_view unixPath) {
    Text name(kUnixRoot);
    for (char16_t c : unixPath.substr(unixPath.starts_with(u'/') ? 1 : 0)) {
        name += c == u'/' ? u'\\' : c;
    }
    while (name.size() > kUnixRoot.size() && name.back() == u'\\') name.pop_back();
    return name;
}

void AddChain(FileSystem& files, std::vector<FileIdentity>& identities, const Text& path,
              std::size_t base) {
    for (const Text& folder : Chain(path, base)) {
        if (auto identity = IdentityOf(files, folder)) identities.push_back(*identity);
    }
}

// A Wine prefix: its drive and its registry.
bool IsPrefix(FileSystem& files, const Text& folder) {
    return files.OpenFollowingLinks(ChildPath(folder, u"drive_c")) &&
           files.OpenFollowingLinks(ChildPath(folder, u"system.reg"));
}

}  // namespace

UnixSide UnixSide::Read(FileSystem& files, WineSide& wine) {
    UnixSide side;
    if (auto root = IdentityOf(files, Text(kUnixRoot))) side.aboveHome_.push_back(*root);

    const auto homeVariable = wine.Variable(kHomeVariable);
    if (const auto home = homeVariable ? DrivePath(files, *homeVariable) : std::nullopt;
        home && home->size() > 3) {
        const auto opened = files.OpenFollowingLinks(*home);
        const auto attributes =
            opened ? (*opened)->Attributes() : base::Result<std::uint32_t>(opened.error());
        if (attributes && (*attributes & kAttributeDirectory)) {
            if (const auto identity = (*opened)->Identity()) side.home_ = *identity;
        }
        if (side.home_) {
            const auto chain = Chain(*home, 3);
            for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
                if (auto above = IdentityOf(files, chain[i])) side.aboveHome_.push_back(*above);
            }
        }
    }

    // The prefix and what holds it, by every name it is given: refusing more
    // is all a wrong one can do.
    if (const auto config = wine.Variable(kPrefixVariable)) {
        if (const auto path = DrivePath(files, *config)) {
            AddChain(files, side.prefixAndAbove_, *path, 3);
        } else if (config->starts_with(kNtPrefix) &&
                   Text(config->substr(kNtPrefix.size())).starts_with(u"unix\\")) {
            AddChain(files, side.prefixAndAbove_, u"\\\\?\\" + config->substr(kNtPrefix.size()),
                     kUnixRoot.size());
        }
    }
    if (const auto drive = wine.UnixPathOfDrive(u'C'); drive && drive->ends_with(kDriveC)) {
        const std::u16string_view unixPath(drive->data(), drive->size() - kDriveC.size());
        if (unixPath.starts_with(u'/')) {
            AddChain(files, side.prefixAndAbove_, UnixName(unixPath), kUnixRoot.size());
        }
    }
    return side;
}

bool UnixSide::HoldsHome(const FileIdentity& root) const {
    return (home_ && root == *home_) || Contains(aboveHome_, root);
}

bool UnixSide::MayRemoveFolder(FileSystem& files, const Text& path) const {
    if (!IsLocalDrivePath(path) || path[2] != u'\\') return false;
    const auto chain = Chain(path, 3);
    std::vector<FileIdentity> identities;
    for (const Text& folder : chain) {
        const auto identity = IdentityOf(files, folder);
        if (!identity) return false;
        identities.push_back(*identity);
    }
    if (Contains(prefixAndAbove_, identities.back())) return false;
    for (const Text& folder : chain) {
        if (IsPrefix(files, folder)) return false;
    }
    if (!HoldsHome(identities.front())) return true;
    // On a drive that reaches the home, only the home's own folders pass.
    const auto home =
        home_ ? std::find(identities.begin(), identities.end(), *home_) : identities.end();
    if (home == identities.end() || home + 1 == identities.end()) return false;
    for (auto at = home + 1; at != identities.end(); ++at) {
        const Text& folder = chain[static_cast<std::size_t>(at - identities.begin())];
        if (folder[folder.rfind(u'\\') + 1] == u'.') return false;
    }
    return true;
}

bool UnixSide::MayDeleteFile(FileSystem& files, const Text& path) const {
    const auto split = path.rfind(u'\\');
    if (split == Text::npos || split < 2) return false;
    return MayRemoveFolder(files, split == 2 ? path.substr(0, 3) : path.substr(0, split));
}

}  // namespace uninstall
