#include "win/SystemLibrary.h"

#include "base/Text.h"

namespace win {

SystemLibrary::SystemLibrary(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const Text path = FromW(folder, length) + u'\\' + FromW(name);
    // With a full path the loader searches nowhere; LOAD_WITH_ALTERED_SEARCH_PATH
    // makes the DLL's own imports come from its folder too.
    module_.reset(::LoadLibraryExW(W(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

}  // namespace win
