#include "win/ResourceStream.h"

#include "base/Exceptions.h"

namespace win {

TResourceStream::TResourceStream(HMODULE module, const Text& name, const wchar_t* type) {
    // Resources loaded from the image need no release.
    const HRSRC info = FindResourceW(module, W(name), type);
    const HGLOBAL data = info ? LoadResource(module, info) : nullptr;
    memory_ = data ? LockResource(data) : nullptr;
    if (!memory_) throw base::EResNotFound(base::Format(u"Resource %s not found", name));
    size_ = SizeofResource(module, info);
}

}  // namespace win
