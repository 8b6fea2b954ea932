#pragma once

// The current user's hive, with full access and neither registry view: keys
// opened one object each, as themselves (a registry link on a key's way
// fails its opening), read, written and deleted. Every failure but
// ReadString's is silent.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "base/Error.h"
#include "base/StoredValue.h"
#include "base/Text.h"

namespace uninstall {

// The type of a plain text value (REG_SZ), restated.
inline constexpr std::uint32_t kTextValue = 1;

using StoredValue = base::StoredValue;

// A key of the hive. A key that could not be opened is one too: it holds
// nothing, every value of it reads as the empty text and nothing can be
// written into it.
class RegistryKey {
public:
    virtual ~RegistryKey() = default;
    virtual bool IsOpen() const = 0;
    // The text of a value as stored (unexpanded), up to its first null; the
    // empty text when it is missing or empty. Fails with the registry's
    // report when the data is not text or cannot be read.
    virtual base::Result<Text> ReadString(const Text& name) = 0;
    // Writes a text value (REG_SZ, with its terminating null).
    virtual base::Status WriteString(const Text& name, const Text& text) = 0;
    // The key's value when the key holds that one value, no sub-key, and at
    // most maxBytes of data; fails for anything else, and when the key
    // cannot be read.
    virtual base::Result<StoredValue> SoleValue(std::size_t maxBytes) = 0;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Opens key, taken from the root, creating nothing: each key of its path
    // opened as itself, relative to the one before. A missing key, or a link
    // on its way, gives a key that is not open.
    virtual std::unique_ptr<RegistryKey> OpenKey(const Text& key) = 0;
    // Opens key, creating what is missing of it: each key of the path opened
    // or created as itself, relative to the one before. A registry link among
    // them fails the opening, and nothing is created through one.
    virtual base::Result<std::unique_ptr<RegistryKey>> CreateKey(const Text& key) = 0;
    // Deletes the key with its sub-keys, the deepest first, each opened as
    // itself (a link among them is deleted itself, never followed). Fails
    // when the key itself stays.
    virtual base::Status DeleteKey(const Text& key) = 0;
};

// One accessor per removal attempt; releasing it closes what it holds open.
using RegistryFactory = std::function<std::unique_ptr<Registry>()>;

}  // namespace uninstall
