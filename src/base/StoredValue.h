#pragma once

// A registry value as the registry stores it: its name, type and data. One
// type for the plain wrapper and the uninstall's port alike.

#include <cstdint>
#include <vector>

#include "base/Text.h"

namespace base {

struct StoredValue {
    Text name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const StoredValue&) const = default;
};

}  // namespace base
