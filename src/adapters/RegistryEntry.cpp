#include "adapters/RegistryEntry.h"

namespace adapters {

static_assert(uninstall::kTextValue == REG_SZ);

namespace {

// A key held open by a TRegistry of its own, taken from the root.
class Key final : public uninstall::RegistryKey {
public:
    bool IsOpen() const override { return registry_.CurrentKey() != nullptr; }
    base::Result<Text> ReadString(const Text& name) override { return registry_.ReadString(name); }
    base::Status WriteString(const Text& name, const Text& text) override {
        return registry_.WriteString(name, text);
    }
    base::Result<uninstall::StoredValue> SoleValue(std::size_t maxBytes) override {
        return registry_.SoleValue(maxBytes);
    }

    win::TRegistry& Registry() { return registry_; }

private:
    win::TRegistry registry_;
};

Text FromRoot(const Text& key) { return !key.empty() && key.front() == u'\\' ? key : u'\\' + key; }

}  // namespace

std::unique_ptr<uninstall::RegistryKey> RegistryEntry::OpenKey(const Text& key) {
    // One that cannot be opened holds no key: every value reads as the empty text.
    auto opened = std::make_unique<Key>();
    base::Ignore(opened->Registry().OpenKey(FromRoot(key), false));
    return opened;
}

base::Result<std::unique_ptr<uninstall::RegistryKey>> RegistryEntry::CreateKey(const Text& key) {
    auto made = std::make_unique<Key>();
    TSU_TRY(made->Registry().CreateKey(key));
    return std::unique_ptr<uninstall::RegistryKey>(std::move(made));
}

base::Status RegistryEntry::DeleteKey(const Text& key) {
    return win::TRegistry().DeleteKey(FromRoot(key));
}

uninstall::RegistryFactory MakeRegistryFactory() {
    return [] { return std::make_unique<RegistryEntry>(); };
}

}  // namespace adapters
