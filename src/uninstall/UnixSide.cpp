#include "uninstall/UnixSide.h"

#include <algorithm>
#include <string_view>

#include "uninstall/Resolution.h"

namespace uninstall {
namespace {

constexpr std::u16string_view kNtPrefix = u"\\??\\";
constexpr std::u16string_view kNtUnix = u"\\??\\unix\\";
constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
constexpr std::u16string_view kUnixRoot = u"\\\\?\\unix\\";
// Where every prefix keeps its drives' links, as Wine names a drive's root.
constexpr std::u16string_view kDriveC = u"/dosdevices/c:/";
constexpr char16_t kHomeVariable[] = u"WINEHOMEDIR";
constexpr char16_t kPrefixVariable[] = u"WINECONFIGDIR";

bool Contains(const std::vector<FileIdentity>& identities, const FileIdentity& identity) {
    return std::find(identities.begin(), identities.end(), identity) != identities.end();
}

void Add(std::vector<FileIdentity>& identities, const FileIdentity& identity) {
    if (!Contains(identities, identity)) identities.push_back(identity);
}

bool IsUnixName(const Text& path) { return path.starts_with(kUnixRoot); }

// folder\name, for a root ("X:\", "\\?\unix\") too.
Text Join(const Text& folder, const Text& name) {
    return folder + (folder.ends_with(u'\\') ? u"" : u"\\") + name;
}

// The names of a path's components from start on.
std::vector<Text> Names(const Text& path, std::size_t start, char16_t separator) {
    std::vector<Text> names;
    while (start < path.size()) {
        std::size_t end = path.find(separator, start);
        if (end == Text::npos) end = path.size();
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

base::Result<FileIdentity> IdentityOf(FileSystem& files, const Text& path) {
    TSU_ASSIGN(const auto opened, files.OpenFollowingLinks(path));
    return opened->Identity();
}

// Wine's own name for an absolute Unix path: "/srv/a" as "\\?\unix\srv\a".
Text UnixName(const Text& unixPath) {
    Text name(kUnixRoot);
    for (const Text& part : Names(unixPath, 0, u'/')) name = Join(name, part);
    return name;
}

// A path to open from Wine's NT form: "\??\X:\..." (a root too) normalised,
// "\??\unix\..." as "\\?\unix\..."; nullopt for any other form.
std::optional<Text> FromNtPath(FileSystem& files, const Text& ntPath) {
    if (ntPath.starts_with(kNtUnix)) {
        const Text unixPath = ntPath.substr(kNtUnix.size());
        for (const Text& part : Names(unixPath, 0, u'\\')) {
            if (part == u"." || part == u"..") return std::nullopt;
        }
        Text name(kUnixRoot);
        for (const Text& part : Names(unixPath, 0, u'\\')) name = Join(name, part);
        return name;
    }
    if (!ntPath.starts_with(kNtPrefix)) return std::nullopt;
    const Text path = ntPath.substr(kNtPrefix.size());
    if (!IsLocalDrivePath(path)) return std::nullopt;
    auto full = files.FullPath(path);
    if (!full || !IsLocalDrivePath(*full) || (*full)[2] != u'\\') return std::nullopt;
    return *std::move(full);
}

// A final path as a path to open: drive-letter form, or Wine's Unix name.
std::optional<Text> Openable(const Text& finalPath) {
    if (auto drive = DriveLetterForm(finalPath)) return drive;
    if (finalPath.starts_with(kUnixRoot)) return finalPath;
    return std::nullopt;
}

int DriveIndex(char16_t letter) {
    if (letter >= u'a' && letter <= u'z') letter = static_cast<char16_t>(letter - u'a' + u'A');
    return letter >= u'A' && letter <= u'Z' ? letter - u'A' : -1;
}

// The folders of an absolute Unix path, from the root down.
std::optional<UnixChain> UnixPathChain(FileSystem& files, const Text& unixPath) {
    UnixChain chain;
    Text path(kUnixRoot);
    const auto add = [&](const Text& name) {
        auto identity = IdentityOf(files, path);
        if (!identity) return false;
        chain.steps.push_back({path, name, *identity});
        return true;
    };
    if (!add(Text())) return std::nullopt;
    for (const Text& name : Names(unixPath, 0, u'/')) {
        path = Join(path, name);
        if (!add(name)) return std::nullopt;
    }
    chain.root = chain.steps.size() - 1;
    return chain;
}

std::optional<UnixChain> DriveChain(FileSystem& files, WineSide& wine, char16_t letter) {
    const auto link = wine.DriveLink(letter);
    const auto unixPath = wine.UnixPathOfDrive(letter);
    if (!link || !unixPath) return std::nullopt;
    const auto target = DriveTarget(*link, *unixPath);
    if (!target) return std::nullopt;
    return UnixPathChain(files, *target);
}

}  // namespace

std::optional<Text> DriveTarget(const Text& link, const Text& driveUnixPath) {
    if (link.empty()) return std::nullopt;
    Text joined = link;
    if (!link.starts_with(u'/')) {
        // ".../dosdevices/x:/": the link is written relative to dosdevices.
        if (driveUnixPath.size() < 4 || !driveUnixPath.starts_with(u'/') ||
            !driveUnixPath.ends_with(u":/")) {
            return std::nullopt;
        }
        joined = driveUnixPath.substr(0, driveUnixPath.size() - 3) + link;
    }
    std::vector<Text> kept;
    for (const Text& name : Names(joined, 0, u'/')) {
        if (name == u".") continue;
        if (name != u"..") {
            kept.push_back(name);
        } else if (!kept.empty()) {
            kept.pop_back();
        }
    }
    Text target;
    for (const Text& name : kept) target += u"/" + name;
    return target.empty() ? Text(u"/") : target;
}

UnixSide UnixSide::Read(FileSystem& files, WineSide& wine) {
    UnixSide side;
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter) {
        side.drives_[static_cast<std::size_t>(letter - u'A')] = DriveChain(files, wine, letter);
    }
    if (auto root = IdentityOf(files, Text(kUnixRoot))) Add(side.aboveHome_, *root);

    // The home by the name Wine gives it and by the name its handle has (a
    // home that is a link lies elsewhere), and what leads to it either way.
    const auto homeVariable = wine.Variable(kHomeVariable);
    if (const auto home = homeVariable ? FromNtPath(files, *homeVariable) : std::nullopt) {
        const auto opened = files.OpenFollowingLinks(*home);
        const auto attributes =
            opened ? (*opened)->Attributes() : base::Result<std::uint32_t>(opened.error());
        const auto identity =
            opened ? (*opened)->Identity() : base::Result<FileIdentity>(opened.error());
        if (attributes && (*attributes & kAttributeDirectory) && identity) {
            side.home_ = *identity;
            std::vector<Text> names{*home};
            const auto final = (*opened)->FinalPath();
            if (auto own = final ? Openable(*final) : std::nullopt) names.push_back(*own);
            for (const Text& name : names) {
                const auto chain = side.Chain(files, name);
                for (const UnixStep& step : chain ? chain->steps : std::vector<UnixStep>()) {
                    if (step.identity != *identity) Add(side.aboveHome_, step.identity);
                }
            }
            const auto listing = files.Open(names.back(), OpenFor::Listing);
            const auto entries =
                listing ? (*listing)->List() : base::Result<std::vector<Text>>(listing.error());
            for (const Text& entry : entries ? *entries : std::vector<Text>()) {
                if (!entry.starts_with(u'.')) continue;
                if (auto dot = IdentityOf(files, Join(names.back(), entry))) {
                    Add(side.dotEntries_, *dot);
                }
            }
        }
    }

    // The prefix and what holds it, by every name it is given: refusing more
    // is all a wrong one can do.
    std::vector<Text> prefixes;
    if (const auto config = wine.Variable(kPrefixVariable)) {
        if (auto path = FromNtPath(files, *config)) prefixes.push_back(*std::move(path));
    }
    if (const auto drive = wine.UnixPathOfDrive(u'C'); drive && drive->ends_with(kDriveC)) {
        const Text unixPath = drive->substr(0, drive->size() - kDriveC.size());
        if (unixPath.starts_with(u'/')) prefixes.push_back(UnixName(unixPath));
    }
    for (const Text& prefix : prefixes) {
        const auto chain = side.Chain(files, prefix);
        if (!chain) continue;
        Add(side.prefix_, chain->steps.back().identity);
        for (const UnixStep& step : chain->steps) Add(side.abovePrefix_, step.identity);
        if (auto driveC = IdentityOf(files, Join(prefix, u"drive_c"))) Add(side.driveC_, *driveC);
    }
    return side;
}

std::optional<UnixChain> UnixSide::Chain(FileSystem& files, const Text& path) const {
    std::vector<Text> names;
    UnixChain chain;
    Text at;
    if (IsUnixName(path)) {
        at = Text(kUnixRoot);
        auto root = IdentityOf(files, at);
        if (!root) return std::nullopt;
        chain.steps.push_back({at, Text(), *root});
        names = Names(path, kUnixRoot.size(), u'\\');
    } else {
        if (!IsLocalDrivePath(path) || path[2] != u'\\') return std::nullopt;
        const int drive = DriveIndex(path[0]);
        if (drive < 0 || !drives_[static_cast<std::size_t>(drive)]) return std::nullopt;
        chain = *drives_[static_cast<std::size_t>(drive)];
        at = path.substr(0, 3);
        names = Names(path, 3, u'\\');
    }
    for (const Text& name : names) {
        at = Join(at, name);
        auto identity = IdentityOf(files, at);
        if (!identity) return std::nullopt;
        chain.steps.push_back({at, name, *identity});
    }
    return chain;
}

bool UnixSide::Refused(const FileIdentity& identity) const {
    return (home_ && identity == *home_) || Contains(aboveHome_, identity) ||
           Contains(dotEntries_, identity) || Contains(abovePrefix_, identity);
}

bool UnixSide::KeepsWhole(const FileIdentity& folder) const { return Refused(folder); }

bool UnixSide::OwnDrive(const FileIdentity& root) const {
    return !(home_ && root == *home_) && !Contains(aboveHome_, root);
}

bool UnixSide::IsOtherPrefix(FileSystem& files, const UnixStep& step) const {
    return !Contains(prefix_, step.identity) &&
           files.OpenFollowingLinks(Join(step.path, u"drive_c")) &&
           files.OpenFollowingLinks(Join(step.path, u"system.reg"));
}

Verdict UnixSide::FolderVerdict(FileSystem& files, const Text& path) const {
    return Judge(files, path, {});
}

Verdict UnixSide::FileVerdict(FileSystem& files, const Text& folder, const Text& path) const {
    const Text base = folder.ends_with(u'\\') ? folder : folder + u"\\";
    if (!path.starts_with(base) || path.size() == base.size()) return Rule::NotALocalPath;
    std::vector<Text> below = Names(path, base.size(), u'\\');
    below.pop_back();  // the file's own name
    return Judge(files, folder, below);
}

Verdict UnixSide::Judge(FileSystem& files, const Text& path, const std::vector<Text>& below) const {
    if (IsUnixName(path)) return Rule::NotALocalPath;  // on no drive
    const auto chain = Chain(files, path);
    if (!chain) return Rule::Unreadable;
    if (Refused(chain->steps.back().identity)) return Rule::UnixKept;
    const auto& steps = chain->steps;
    const auto at = [&steps](const std::vector<FileIdentity>& identities) {
        return std::find_if(steps.begin(), steps.end(), [&](const UnixStep& step) {
            return Contains(identities, step.identity);
        });
    };
    // Strictly inside this prefix's own drive, which may lie in ~/.wine.
    const auto driveC = at(driveC_);
    const bool inDriveC = driveC != steps.end() && driveC + 1 != steps.end();
    for (auto step = steps.begin(); step != steps.end(); ++step) {
        if (IsOtherPrefix(files, *step)) return Rule::OtherPrefix;
        if (Contains(prefix_, step->identity) && !(inDriveC && step < driveC)) {
            return Rule::UnixKept;
        }
    }
    const auto home =
        home_ ? std::find_if(steps.begin(), steps.end(),
                             [this](const UnixStep& step) { return step.identity == *home_; })
              : steps.end();
    if (!inDriveC) {
        if (at(dotEntries_) != steps.end()) return Rule::DotFolder;
        if (home != steps.end()) {
            for (auto step = home + 1; step != steps.end(); ++step) {
                if (step->name.starts_with(u'.')) return Rule::DotFolder;
            }
            for (const Text& name : below) {
                if (name.starts_with(u'.')) return Rule::DotFolder;
            }
        }
    }
    if (home != steps.end() || inDriveC) return std::nullopt;
    // Outside the home: only on a drive of its own.
    if (home_ && OwnDrive(steps[chain->root].identity)) return std::nullopt;
    return Rule::HomeDrive;
}

}  // namespace uninstall
