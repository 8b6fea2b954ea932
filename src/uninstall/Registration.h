#pragma once

#include <functional>
#include <memory>

#include "base/Text.h"

namespace uninstall {

// The launcher's uninstall registration under HKEY_CURRENT_USER (the names are
// defined in Flow.cpp).
extern const Text kEntryKey;
extern const Text kDisplayIcon;
extern const Text kInstallLocation;

// A registry accessor for the current user's hive with full access. Failures
// of ReadString are raised as base::ERegistryException.
class Registry {
public:
    virtual ~Registry() = default;
    // Opens key as the current key, creating it when canCreate is true.
    // Without creation a registry link anywhere in its path fails the opening:
    // there is then no current key and every value reads as the empty text.
    virtual bool OpenKey(const Text& key, bool canCreate) = 0;
    // The empty text when the value is missing or empty.
    virtual Text ReadString(const Text& name) = 0;
    virtual void CloseKey() = 0;
    // Deletes the key with its sub-keys; the path is taken from the root.
    virtual bool DeleteKey(const Text& key) = 0;
};

// One accessor per removal attempt; releasing it closes what it holds open.
using RegistryFactory = std::function<std::unique_ptr<Registry>()>;

}  // namespace uninstall
