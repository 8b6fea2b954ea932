#pragma once

#include "uninstall/Registration.h"
#include "win/Registry.h"

namespace adapters {

// The registration entry's accessor: a TRegistry with its defaults
// (HKEY_CURRENT_USER, full access). Releasing it closes any key it holds.
class RegistryEntry : public uninstall::Registry {
public:
    base::Status OpenKey(const Text& key, bool canCreate) override;
    base::Result<Text> ReadString(const Text& name) override;
    void CloseKey() override;
    base::Status DeleteKey(const Text& key) override;
    base::Status CreateKey(const Text& key) override;
    base::Status WriteString(const Text& name, const Text& text) override;
    base::Result<uninstall::StoredValue> SoleValue(std::size_t maxBytes) override;

private:
    win::TRegistry registry_;
};

// Makes one RegistryEntry per removal attempt.
uninstall::RegistryFactory MakeRegistryFactory();

}  // namespace adapters
