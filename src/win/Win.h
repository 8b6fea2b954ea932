#pragma once

// The one way in to the Windows headers. The program calls the W functions by
// their full names, so the A/W macros that would clash with its own names
// (DeleteFile, ...) are dropped.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif

#include <windows.h>

#undef DeleteFile
#undef RemoveDirectory
#undef GetObject

#include "base/Error.h"
#include "base/Text.h"

namespace win {

// wchar_t is 16 bits on Windows: our texts pass to the W functions as they are.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline const wchar_t* W(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
inline wchar_t* W(Text& text) { return reinterpret_cast<wchar_t*>(text.data()); }
inline Text FromW(const wchar_t* text) {
    return text ? Text(reinterpret_cast<const char16_t*>(text)) : Text();
}
inline Text FromW(const wchar_t* text, std::size_t length) {
    return Text(reinterpret_cast<const char16_t*>(text), length);
}

// The failure of the call just made, by its last error.
inline base::Error LastError() { return base::Error::System(::GetLastError()); }

}  // namespace win
