#pragma once

#include "base/Error.h"
#include "base/Text.h"
#include "win/Win.h"

namespace win {

// Calls fill(buffer, size) until the text fits; fill returns the length
// written, or the size needed (with its null) when the buffer is too small,
// or 0 on failure, which fails with the last error.
template <typename Fill>
base::Result<Text> ReadSized(Fill fill) {
    DWORD size = MAX_PATH;
    for (;;) {
        Text buffer(size, u'\0');
        const DWORD length = fill(W(buffer), size);
        if (length == 0) return LastError();
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        size = length + 1;
    }
}

}  // namespace win
