#include "win32/RegistryEntry.h"

namespace win32 {

bool RegistryEntry::OpenKey(const Text& key, bool canCreate) {
    return registry_.OpenKey(key, canCreate);
}

Text RegistryEntry::ReadString(const Text& name) { return registry_.ReadString(name); }

void RegistryEntry::CloseKey() { registry_.CloseKey(); }

bool RegistryEntry::DeleteKey(const Text& key) {
    // Taken from the root even if a key were still open.
    if (!key.empty() && key.front() == u'\\') return registry_.DeleteKey(key);
    return registry_.DeleteKey(u'\\' + key);
}

uninstall::RegistryFactory MakeRegistryFactory() {
    return [] { return std::make_unique<RegistryEntry>(); };
}

}  // namespace win32
