#pragma once

// The registry accessor over the Win32 registry calls.

#include <cstddef>
#include <optional>
#include <vector>

#include "base/Error.h"
#include "base/StoredValue.h"
#include "base/Text.h"
#include "win/Handles.h"
#include "win/Win.h"

namespace win {

using StoredValue = base::StoredValue;

// A text value (REG_SZ, taken as stored) of a key of the machine's hive,
// read through the registry view given (KEY_WOW64_64KEY, KEY_WOW64_32KEY or
// 0 for the process's own); nullopt when it is missing, empty or of another type.
std::optional<Text> ReadMachineText(const Text& key, const Text& name, REGSAM view);

// A key path beginning with a backslash is taken from the root key; any other
// path from the current key when one is open, else from the root key.
class TRegistry {
public:
    TRegistry() = default;
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // Null when no key is open.
    HKEY CurrentKey() const { return current_.get(); }

    // Opens key; on success it becomes the current key. Without creation each
    // component is opened as itself, relative to the one before, and a
    // registry link among them, or one that a component was reached through,
    // fails the opening. With canCreate the key and any missing key above it
    // are created by their path, which follows links. Its failure is silent.
    base::Status OpenKey(const Text& key, bool canCreate);
    // A text value of the current key, as stored (unexpanded), up to its first
    // null character; the empty text when the value is missing or empty.
    // Fails naming the value when the data is not text or cannot be read.
    base::Result<Text> ReadString(const Text& name);
    void CloseKey() noexcept;
    // Deletes key with all its sub-keys and values, the deepest first; fails
    // when key itself is not deleted. The keys above it are opened as
    // OpenKey does without creation: a link among them deletes nothing. Key
    // itself and its sub-keys are opened as themselves: a registry link among
    // them is deleted itself, never followed. Its failure is silent.
    base::Status DeleteKey(const Text& key);
    // Opens key, taken from the root key, as the current key, creating what
    // is missing of it. Each key of the path is opened or created as itself
    // (REG_OPTION_OPEN_LINK), relative to the one before, and must bear its
    // parent's name and its own: a registry link among them, or one that a
    // key was reached through, fails the opening, and nothing is created
    // through one. Its failure is silent.
    base::Status CreateKey(const Text& key);
    // Writes a REG_SZ value, with its terminating null, into the current key.
    base::Status WriteString(const Text& name, const Text& text);
    // The current key's value, when the key holds exactly one value and no
    // sub-key, and that value's data fits in maxBytes; fails silently otherwise.
    base::Result<StoredValue> SoleValue(std::size_t maxBytes);

private:
    // The key a path starts from, and the path without its leading backslash.
    HKEY BaseKey(const Text& key, Text& path) const;

    // Fixed settings: the current user's hive (a predefined key, borrowed,
    // never closed), full access with neither registry view, and no flush
    // when a key is closed.
    const HKEY root_ = HKEY_CURRENT_USER;
    const REGSAM access_ = KEY_ALL_ACCESS;
    UniqueKey current_;
};

}  // namespace win
