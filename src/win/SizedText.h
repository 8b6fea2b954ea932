#pragma once

#include "base/Error.h"
#include "base/Text.h"
#include "win/Win.h"

namespace win {

// One loop for every text read: fill is called with its context.
using SizedFill = DWORD (*)(void* context, wchar_t* buffer, DWORD size);
base::Result<Text> ReadSizedWith(SizedFill fill, void* context);

// Calls fill(buffer, size) until the text fits; fill returns the length
// written, or the size needed (with its null) when the buffer is too small,
// or 0 on failure, which fails with the last error.
template <typename Fill>
base::Result<Text> ReadSized(Fill fill) {
    return ReadSizedWith(
        [](void* context, wchar_t* buffer, DWORD size) -> DWORD {
            return (*static_cast<Fill*>(context))(buffer, size);
        },
        &fill);
}

}  // namespace win
