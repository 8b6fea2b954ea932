#include "win/ResourceStream.h"

#include "base/Reports.h"

namespace win {

base::Result<TResourceStream> TResourceStream::Open(HMODULE module, const Text& name,
                                                    const wchar_t* type) {
    // Resources loaded from the image need no release.
    const HRSRC info = FindResourceW(module, W(name), type);
    const HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    const void* memory = data ? LockResource(data) : nullptr;
    if (!memory) return base::reports::ResourceNotFound(name);
    return TResourceStream(memory, SizeofResource(module, info));
}

}  // namespace win
