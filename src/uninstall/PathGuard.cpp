#include "uninstall/PathGuard.h"

#include <utility>

namespace uninstall {

bool IsUsableFolderPath(const Text& path) {
    return !path.empty() && path.find(u'"') == Text::npos && path.find(u'%') == Text::npos;
}

PathGuard::PathGuard(RefusedAreas areas, SameName same)
    : areas_(std::move(areas)), same_(std::move(same)) {
    // The installer service's rollback folder, on the system drive.
    if (areas_.windows.size() >= 3) configMsi_ = areas_.windows.substr(0, 3) + u"Config.Msi";
}

Verdict PathGuard::FolderVerdict(const Text& path) const {
    if (!Known() || areas_.protectedFolders.empty()) return Rule::Unjudged;
    if (path.size() <= 3) return Rule::DriveRoot;
    if (const auto area = InRefusedArea(path)) return area;
    for (const Text* folder : {&areas_.windows, &areas_.programData, &configMsi_}) {
        if (!folder->empty() && Within(*folder, path)) return Rule::SystemArea;
    }
    for (const Text* folder : {&areas_.users, &areas_.profile}) {
        if (!folder->empty() && Within(*folder, path)) return Rule::OtherProfile;
    }
    for (const Text& folder : areas_.systemData) {
        if (Within(folder, path)) return Rule::SystemData;
    }
    for (const Text& folder : areas_.protectedFolders) {
        if (Within(folder, path)) return Rule::KnownFolder;
    }
    return std::nullopt;
}

Verdict PathGuard::FileVerdict(const Text& path) const {
    if (!Known()) return Rule::Unjudged;
    if (path.size() <= 3) return Rule::DriveRoot;
    return InRefusedArea(path);
}

bool PathGuard::MayUseFolder(const Text& path) const {
    return Known() && path.size() >= 3 && !InRefusedArea(path);
}

// Whether inner is folder itself or lies below it. Ordinal case folding keeps
// lengths, so the prefix may be compared on its own.
bool PathGuard::Within(const Text& inner, const Text& folder) const {
    if (folder.empty()) return false;
    Text base = folder;
    while (base.size() > 3 && base.back() == u'\\') base.pop_back();
    if (inner.size() < base.size() || !same_(inner.substr(0, base.size()), base)) return false;
    return inner.size() == base.size() || base.back() == u'\\' || inner[base.size()] == u'\\';
}

// The system's own folders at the system drive's root: PerfLogs, the
// previous installation, and every name beginning with "$" ($Recycle.Bin,
// $WinREAgent, $Windows.~BT, ...).
bool PathGuard::AtSystemRoot(const Text& path) const {
    if (areas_.windows.size() < 3) return false;
    const Text root = areas_.windows.substr(0, 3);
    if (path.size() <= 3 || !same_(path.substr(0, 3), root)) return false;
    const auto end = path.find(u'\\', 3);
    const Text first = path.substr(3, end == Text::npos ? Text::npos : end - 3);
    return first.starts_with(u'$') || same_(first, u"PerfLogs") || same_(first, u"Windows.old");
}

Verdict PathGuard::InRefusedArea(const Text& path) const {
    if (Within(path, areas_.windows) || Within(path, areas_.programData) ||
        Within(path, configMsi_) || AtSystemRoot(path)) {
        return Rule::SystemArea;
    }
    for (const Text& folder : areas_.systemData) {
        if (Within(path, folder)) return Rule::SystemData;
    }
    if (Within(path, areas_.users) && (areas_.profile.empty() || !Within(path, areas_.profile))) {
        return Rule::OtherProfile;
    }
    return std::nullopt;
}

// Without the system's folders nothing can be judged: everything is refused.
bool PathGuard::Known() const {
    return !areas_.windows.empty() && !areas_.programData.empty() && !areas_.users.empty();
}

}  // namespace uninstall
