#include "vcl/Fonts.h"

#include "win/ResourceStream.h"

namespace vcl {

base::Status AddFontFromResource(const Text& resourceName) {
    TSU_ASSIGN(const auto stream,
               win::TResourceStream::Open(GetModuleHandleW(nullptr), resourceName, RT_RCDATA));
    DWORD added = 0;
    // The system copies the bytes; the handle is not kept, the process's end
    // removes the font.
    AddFontMemResourceEx(const_cast<void*>(stream.Memory()), static_cast<DWORD>(stream.Size()),
                         nullptr, &added);
    return {};
}

}  // namespace vcl
