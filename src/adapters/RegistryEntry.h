#pragma once

#include "uninstall/ports/Registry.h"
#include "win/Registry.h"

namespace adapters {

// The current user's hive over TRegistry (HKEY_CURRENT_USER, full access):
// each key opened is a TRegistry of its own, which releasing closes.
class RegistryEntry : public uninstall::Registry {
public:
    std::unique_ptr<uninstall::RegistryKey> OpenKey(const Text& key) override;
    base::Result<std::unique_ptr<uninstall::RegistryKey>> CreateKey(const Text& key) override;
    base::Status DeleteKey(const Text& key) override;
};

// Makes one RegistryEntry per removal attempt.
uninstall::RegistryFactory MakeRegistryFactory();

}  // namespace adapters
