#include "uninstall/LogonRemoval.h"

#include "uninstall/PathGuard.h"
#include "uninstall/Resolution.h"

namespace uninstall {
namespace {

// The value's name; the private folder's own name follows it. Neither "!"
// nor "*" leads it, which would change when the value runs.
constexpr char16_t kValuePrefix[] = u"Tessarine Uninstaller ";

bool Quotable(const Text& path) {
    return IsUsableFolderPath(path) && IsLocalDrivePath(path) && path.size() > 3 &&
           path.back() != u'\\' && path.back() != u'/';
}

}  // namespace

std::optional<RunOnceValue> LogonRemoval(const Text& systemDirectory, const Text& folder) {
    if (!Quotable(systemDirectory) || !Quotable(folder)) return std::nullopt;
    const Text name = folder.substr(folder.find_last_of(u"\\/") + 1);
    // /d skips AutoRun, /v:off keeps "!" literal.
    return RunOnceValue{
        kValuePrefix + name,
        u'"' + systemDirectory + u"\\cmd.exe\" /d /v:off /c rd /s /q \"" + folder + u'"'};
}

base::Status ScheduleCopyRemoval(LaterRemoval& later, bool elevated, const Text& systemDirectory,
                                 const Text& image, const Text& folder) {
    base::Status restart = later.AtRestart(image);
    if (restart) restart = later.AtRestart(folder);
    if (restart || elevated) return restart;
    const auto value = LogonRemoval(systemDirectory, folder);
    if (!value) return base::Error::Silent();
    return later.AtLogon(*value);
}

}  // namespace uninstall
