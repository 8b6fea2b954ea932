#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/Text.h"

namespace uninstall {

// The launcher's uninstall registration under HKEY_CURRENT_USER (the names are
// defined in Flow.cpp).
extern const Text kEntryKey;
extern const Text kDisplayIcon;
extern const Text kInstallLocation;

// The type of a plain text value (REG_SZ), restated.
inline constexpr std::uint32_t kTextValue = 1;

// A value as the registry stores it: its name, type and data.
struct StoredValue {
    Text name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const StoredValue&) const = default;
};

// A registry accessor for the current user's hive with full access. ReadString
// fails with the registry's report.
class Registry {
public:
    virtual ~Registry() = default;
    // Opens key as the current key, creating it when canCreate is true.
    // Without creation a registry link anywhere in its path fails the opening:
    // there is then no current key and every value reads as the empty text.
    // Every failure of the accessor but ReadString's is silent.
    virtual base::Status OpenKey(const Text& key, bool canCreate) = 0;
    // The empty text when the value is missing or empty; an error when the
    // data is not text or cannot be read.
    virtual base::Result<Text> ReadString(const Text& name) = 0;
    virtual void CloseKey() = 0;
    // Deletes the key with its sub-keys; the path is taken from the root.
    // Fails when the key itself stays.
    virtual base::Status DeleteKey(const Text& key) = 0;
    // Opens key as the current key, creating what is missing of it: each key of
    // the path opened or created as itself, relative to the one before. A
    // registry link among them fails the opening, and nothing is created
    // through one. The path is taken from the root.
    virtual base::Status CreateKey(const Text& key) = 0;
    // Writes a text value (REG_SZ, with its terminating null) into the current key.
    virtual base::Status WriteString(const Text& name, const Text& text) = 0;
    // The current key's value when the key holds that one value, no sub-key,
    // and at most maxBytes of data; fails for anything else, and when the
    // key cannot be read.
    virtual base::Result<StoredValue> SoleValue(std::size_t maxBytes) = 0;
};

// One accessor per removal attempt; releasing it closes what it holds open.
using RegistryFactory = std::function<std::unique_ptr<Registry>()>;

// The record of the clean-up still to do: a key of the program's own under
// HKEY_CURRENT_USER, holding the InstallLocation text that the final clean-up
// uses. It is written before the registration is deleted and deleted once
// nothing it stands for is left (the install folder, the game data folder,
// the shortcut), so that an interrupted uninstall can be finished. Its text
// is as hostile as the registration's: the folder it names is resolved and
// judged at every use.
extern const Text kRecordKey;
// The longest text a record holds, in characters: the longest path.
inline constexpr std::size_t kRecordMaxChars = 32767;

// Replaces the record with one holding installLocation alone; fails when it
// could not be written (a registry link on its way, no right to write).
base::Status WriteRecord(Registry& registry, const Text& installLocation);

// The record's text. A record that holds anything but one REG_SZ value
// InstallLocation of at most kRecordMaxChars characters and its terminating
// null (another type, more data, other values, a sub-key), or that is a
// registry link, is deleted and reads as none.
std::optional<Text> ReadRecord(Registry& registry);

// Deletes the record; a link is deleted itself.
void DeleteRecord(Registry& registry);

}  // namespace uninstall
