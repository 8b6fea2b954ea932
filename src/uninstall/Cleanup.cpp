#include "uninstall/Cleanup.h"

#include <utility>

namespace uninstall {
namespace {

// " (N files, M folders)"
Text Counted(const RemovedTree& removed) {
    return u" (" + base::Decimal(static_cast<long long>(removed.files)) + u" files, " +
           base::Decimal(static_cast<long long>(removed.folders)) + u" folders)";
}

}  // namespace

void Cleanup::Start(const Text& installLocation) {
    location_ = installLocation;
    if (const auto gameData = actions_.GameDataFolder()) Take(*gameData, "game data folder");
    Take(installLocation, "install folder");
    const auto shortcut = actions_.DeleteShortcut();
    if (!shortcut) return;
    const Deletion& deletion = shortcut->deletion;
    const bool missing = IsMissing(deletion.code);
    if (!Deleted(deletion) && !Refused(deletion) && !missing) left_ = true;
    if (!log_) return;
    if (Deleted(deletion)) {
        log_->Removed("shortcut", shortcut->path);
    } else if (Refused(deletion)) {
        log_->Kept("shortcut", shortcut->path, RuleText(deletion.rule));
    } else if (missing) {
        log_->Step("shortcut", "not there", shortcut->path);
    } else {
        log_->Kept("shortcut", shortcut->path, RunLog::Failure(deletion.code));
    }
}

bool Cleanup::Take(const Text& folder, const char* what) {
    auto taken = actions_.TakeFolder(folder);
    if (taken.held) held_.push_back({std::move(taken.held), what, std::move(taken.path)});
    handedOver_ = handedOver_ || taken.handedOver;
    if (log_ && taken.handedOver) log_->Step(what, "handed over to the copy", taken.path);
    if (taken.why) {
        const bool missing = IsMissing(taken.why->Code());
        // A folder that cannot be told from a missing one (a drive not
        // ready, no right to read) may be there.
        if (!missing && !taken.why->IsRefused()) left_ = true;
        if (log_ && missing) log_->Step(what, "not there", folder);
        if (log_ && !missing) log_->Kept(what, folder, RunLog::Why(*taken.why));
    }
    return taken.handedOver;
}

bool Cleanup::Finish() {
    for (auto& held : held_) {
        const RemovedTree removed = actions_.RemoveFolder(std::move(held.folder), log_);
        if (removed.failed) left_ = true;
        if (!log_) continue;
        const Text counted = Counted(removed);
        if (removed.whole) {
            log_->Line({held.what, " removed", counted, ": ", held.path});
        } else {
            log_->Line({held.what, " kept: ", held.path, ": partly removed", counted,
                        "; what is kept is listed above"});
        }
    }
    held_.clear();
    if (!location_) return true;
    // Whatever is left, or went to the copy, keeps the record for the next run.
    if (!left_ && !handedOver_) {
        DeleteRecord(*registries_());
        if (log_) log_->Removed("record", kUserHive + kRecordKey);
    } else if (log_) {
        log_->Step("record", left_ ? "kept for a later run" : "kept for the copy to remove",
                   kUserHive + kRecordKey);
    }
    return !left_;
}

}  // namespace uninstall
