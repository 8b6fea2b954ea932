#include "win/SizedText.h"

namespace win {

base::Result<Text> ReadSizedWith(SizedFill fill, void* context) {
    DWORD size = MAX_PATH;
    for (;;) {
        Text buffer(size, u'\0');
        const DWORD length = fill(context, W(buffer), size);
        if (length == 0) return LastError();
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        size = length + 1;
    }
}

}  // namespace win
