#include "adapters/RegistryEntry.h"

namespace adapters {

static_assert(uninstall::kTextValue == REG_SZ);

base::Status RegistryEntry::OpenKey(const Text& key, bool canCreate) {
    return registry_.OpenKey(key, canCreate);
}

base::Result<Text> RegistryEntry::ReadString(const Text& name) {
    return registry_.ReadString(name);
}

void RegistryEntry::CloseKey() { registry_.CloseKey(); }

base::Status RegistryEntry::DeleteKey(const Text& key) {
    // Taken from the root even if a key were still open.
    if (!key.empty() && key.front() == u'\\') return registry_.DeleteKey(key);
    return registry_.DeleteKey(u'\\' + key);
}

base::Status RegistryEntry::CreateKey(const Text& key) { return registry_.CreateKey(key); }

base::Status RegistryEntry::WriteString(const Text& name, const Text& text) {
    return registry_.WriteString(name, text);
}

base::Result<uninstall::StoredValue> RegistryEntry::SoleValue(std::size_t maxBytes) {
    TSU_ASSIGN(auto value, registry_.SoleValue(maxBytes));
    return uninstall::StoredValue{std::move(value.name), value.type,
                                  std::vector<std::uint8_t>(value.data.begin(), value.data.end())};
}

uninstall::RegistryFactory MakeRegistryFactory() {
    return [] { return std::make_unique<RegistryEntry>(); };
}

}  // namespace adapters
