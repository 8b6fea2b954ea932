#include "uninstall/Cleanup.h"

#include <utility>

namespace uninstall {

void Cleanup::Start(const Text& installLocation) {
    location_ = installLocation;
    if (const auto gameData = actions_.GameDataFolder()) Take(*gameData);
    Take(installLocation);
    actions_.DeleteShortcut();
}

void Cleanup::Take(const Text& folder) {
    auto taken = actions_.TakeFolder(folder);
    if (taken.held) held_.push_back(std::move(taken.held));
    handedOver_ = handedOver_ || taken.handedOver;
}

void Cleanup::Finish() {
    for (auto& folder : held_) actions_.RemoveFolder(std::move(folder));
    held_.clear();
    // Whatever is left, or went to the copy, keeps the record for the next run.
    if (!location_ || handedOver_ || actions_.AnythingLeft(*location_)) return;
    DeleteRecord(*registries_());
}

}  // namespace uninstall
