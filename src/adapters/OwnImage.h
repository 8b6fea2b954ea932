#pragma once

// The file behind this process's running image, held from the start.

#include <optional>

#include "base/Text.h"
#include "win/Win.h"

namespace adapters {

// Opens the file that the running image was loaded from, for reading and
// without write or delete sharing, so that it can no longer be renamed,
// replaced or changed, and keeps it only when it is that very file (its
// identity against the mapped image's). Called first at start.
void HoldOwnImage();

// The held image (borrowed), or null when it could not be held and checked.
HANDLE HeldOwnImage();

// The held image's final path in drive-letter form.
std::optional<Text> OwnImagePath();

}  // namespace adapters
