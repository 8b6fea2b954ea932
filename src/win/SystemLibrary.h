#pragma once

// A DLL of the system directory, loaded by its full path and never searched
// for, so that no file beside the executable can stand in for it.

#include "win/Handles.h"
#include "win/Win.h"

namespace win {

// The function of that name in module, or null (also for no module).
template <typename Fn>
Fn FunctionOf(HMODULE module, const char* name) {
    const FARPROC proc = module ? ::GetProcAddress(module, name) : nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

// A function of a DLL that every process has loaded already (ntdll,
// kernel32), or null where this version of Windows lacks it.
template <typename Fn>
Fn LoadedFunction(const wchar_t* module, const char* name) {
    return FunctionOf<Fn>(::GetModuleHandleW(module), name);
}

class SystemLibrary {
public:
    // name: a file name such as L"uxtheme.dll". Empty when it cannot be loaded.
    explicit SystemLibrary(const wchar_t* name);

    explicit operator bool() const { return static_cast<bool>(module_); }

    // The function of that name, or null.
    template <typename Fn>
    Fn Find(const char* name) const {
        return FunctionOf<Fn>(module_.get(), name);
    }

private:
    UniqueModule module_;
};

}  // namespace win
