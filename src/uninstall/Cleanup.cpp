#include "uninstall/Cleanup.h"

#include <utility>

namespace uninstall {
namespace {

// The registry paths the log names.
const Text kUser = u"HKEY_CURRENT_USER\\";

std::string Counted(const RemovedTree& removed) {
    return " (" + base::Decimal<std::string>(static_cast<long long>(removed.files)) + " files, " +
           base::Decimal<std::string>(static_cast<long long>(removed.folders)) + " folders)";
}

}  // namespace

void Cleanup::Start(const Text& installLocation) {
    location_ = installLocation;
    if (const auto gameData = actions_.GameDataFolder()) {
        handed_.gameData = Take(*gameData, "game data folder");
    }
    handed_.installFolder = Take(installLocation, "install folder");
    const auto shortcut = actions_.DeleteShortcut();
    if (!log_ || !shortcut) return;
    const Deletion& deletion = shortcut->deletion;
    if (Deleted(deletion)) {
        log_->Removed("shortcut", shortcut->path);
    } else if (Refused(deletion)) {
        log_->Kept("shortcut", shortcut->path, RuleText(deletion.rule));
    } else if (deletion.code == kErrorFileNotFound || deletion.code == kErrorPathNotFound) {
        log_->Step("shortcut", "not there", shortcut->path);
    } else {
        log_->Kept("shortcut", shortcut->path, RunLog::Failure(deletion.code));
    }
}

bool Cleanup::Take(const Text& folder, std::string_view what) {
    auto taken = actions_.TakeFolder(folder);
    if (taken.held) held_.push_back({std::move(taken.held), what, std::move(taken.path)});
    handedOver_ = handedOver_ || taken.handedOver;
    if (log_ && taken.handedOver) log_->Step(what, "handed over to the copy", taken.path);
    if (log_ && taken.why) {
        const auto code = taken.why->Code();
        if (code == kErrorFileNotFound || code == kErrorPathNotFound) {
            log_->Step(what, "not there", folder);
        } else {
            log_->Kept(what, folder, RunLog::Why(*taken.why));
        }
    }
    return taken.handedOver;
}

bool Cleanup::Finish() {
    for (auto& held : held_) {
        const RemovedTree removed = actions_.RemoveFolder(std::move(held.folder), log_);
        if (!log_) continue;
        if (removed.whole) {
            log_->Step(held.what, "removed" + Counted(removed), held.path);
        } else {
            log_->Kept(held.what, held.path,
                       "partly removed" + Counted(removed) + "; what is kept is listed above");
        }
    }
    held_.clear();
    if (!location_) return true;
    const bool left = actions_.AnythingLeft(*location_, handed_);
    // Whatever is left, or went to the copy, keeps the record for the next run.
    if (!left && !handedOver_) {
        DeleteRecord(*registries_());
        if (log_) log_->Removed("record", kUser + kRecordKey);
    } else if (log_) {
        log_->Step("record", left ? "kept for a later run" : "kept for the copy to remove",
                   kUser + kRecordKey);
    }
    return !left;
}

}  // namespace uninstall
