#pragma once

#include <cstddef>

#include "base/Error.h"
#include "base/Text.h"
#include "win/Win.h"

namespace win {

// A read-only view of a resource of a module: the bytes where the loaded
// image holds them, nothing copied.
class TResourceStream {
public:
    // Fails with "Resource <name> not found", the name as asked.
    static base::Result<TResourceStream> Open(HMODULE module, const Text& name,
                                              const wchar_t* type);

    const void* Memory() const { return memory_; }
    std::size_t Size() const { return size_; }

private:
    TResourceStream(const void* memory, std::size_t size) : memory_(memory), size_(size) {}

    const void* memory_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace win
