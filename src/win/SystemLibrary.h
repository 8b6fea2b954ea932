#pragma once

// A DLL of the system directory, loaded by its full path and never searched
// for, so that no file beside the executable can stand in for it.

#include "win/Handles.h"
#include "win/Win.h"

namespace win {

class SystemLibrary {
public:
    // name: a file name such as L"uxtheme.dll". Empty when it cannot be loaded.
    explicit SystemLibrary(const wchar_t* name);

    explicit operator bool() const { return static_cast<bool>(module_); }

    // The function of that name, or null.
    template <typename Fn>
    Fn Find(const char* name) const {
        const FARPROC proc = module_ ? ::GetProcAddress(module_.get(), name) : nullptr;
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
    }

private:
    UniqueModule module_;
};

}  // namespace win
