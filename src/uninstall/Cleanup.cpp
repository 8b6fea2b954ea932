#include "uninstall/Cleanup.h"

#include <utility>

namespace uninstall {

void Cleanup::Start(const Text& installLocation) {
    location_ = installLocation;
    if (const auto gameData = actions_.GameDataFolder()) handed_.gameData = Take(*gameData);
    handed_.installFolder = Take(installLocation);
    actions_.DeleteShortcut();
}

bool Cleanup::Take(const Text& folder) {
    auto taken = actions_.TakeFolder(folder);
    if (taken.held) held_.push_back(std::move(taken.held));
    handedOver_ = handedOver_ || taken.handedOver;
    return taken.handedOver;
}

bool Cleanup::Finish() {
    for (auto& folder : held_) actions_.RemoveFolder(std::move(folder));
    held_.clear();
    if (!location_) return true;
    const bool left = actions_.AnythingLeft(*location_, handed_);
    // Whatever is left, or went to the copy, keeps the record for the next run.
    if (!left && !handedOver_) DeleteRecord(*registries_());
    return !left;
}

}  // namespace uninstall
