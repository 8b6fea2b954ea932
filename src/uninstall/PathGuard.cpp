#include "uninstall/PathGuard.h"

#include <algorithm>

namespace uninstall {
namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Folds the letters Windows file names commonly differ in by case: Latin,
// Latin-1 and Cyrillic.
char16_t Fold(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 0x20;
    if (c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) return c + 0x20;
    if (c >= 0x0410 && c <= 0x042F) return c + 0x20;
    if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
    return c;
}

// Separators as backslashes, no trailing separator, letters folded.
Text Canonical(const Text& path) {
    Text result;
    result.reserve(path.size());
    for (char16_t c : path) result.push_back(IsSeparator(c) ? u'\\' : Fold(c));
    while (result.size() > 1 && result.back() == u'\\') result.pop_back();
    return result;
}

// Length of the root: "c:\" or "\\server\share"; 0 when the path has neither.
std::size_t RootLength(const Text& path) {
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && path[2] == u'\\') return 3;
    if (path.size() < 2 || path[0] != u'\\' || path[1] != u'\\') return 0;
    const auto server = path.find(u'\\', 2);
    if (server == Text::npos || server == 2) return 0;
    if (path[2] == u'?' || path[2] == u'.') return 0;  // device namespaces
    const auto share = path.find(u'\\', server + 1);
    const std::size_t end = share == Text::npos ? path.size() : share;
    if (end == server + 1) return 0;
    return end;
}

bool HasControlCharacter(const Text& path) {
    return std::any_of(path.begin(), path.end(), [](char16_t c) { return c < 0x20; });
}

// A "." or ".." component: the path was not normalised.
bool HasRelativeComponent(const Text& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == Text::npos) end = path.size();
        const Text part = path.substr(start, end - start);
        if (part == u"." || part == u"..") return true;
        start = end + 1;
    }
    return false;
}

// Whether inner is folder itself or lies below it (both canonical).
bool IsWithin(const Text& inner, const Text& folder) {
    if (inner.size() < folder.size() || inner.compare(0, folder.size(), folder) != 0) return false;
    return inner.size() == folder.size() || inner[folder.size()] == u'\\';
}

}  // namespace

bool IsAbsolutePath(const Text& path) {
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == u':' && IsSeparator(path[2])) {
        return true;
    }
    return path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

bool IsUsableFolderPath(const Text& path) {
    return !path.empty() && path.find(u'"') == Text::npos && path.find(u'%') == Text::npos;
}

bool IsSafeToRemove(const Text& fullPath, const std::vector<Text>& protectedFolders) {
    if (HasControlCharacter(fullPath)) return false;
    const Text path = Canonical(fullPath);
    const std::size_t root = RootLength(path);
    if (root == 0 || path.size() <= root || HasRelativeComponent(path)) return false;
    for (const Text& folder : protectedFolders) {
        if (folder.empty()) continue;
        if (IsWithin(Canonical(folder), path)) return false;
    }
    return true;
}

}  // namespace uninstall
