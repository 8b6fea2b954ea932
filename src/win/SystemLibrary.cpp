#include "win/SystemLibrary.h"

#include "base/Text.h"
#include "win/Folders.h"

namespace win {

SystemLibrary::SystemLibrary(const wchar_t* name) {
    const auto folder = SystemDirectory();
    if (!folder) return;
    const Text path = *folder + u'\\' + FromW(name);
    // With a full path the loader searches nowhere; LOAD_WITH_ALTERED_SEARCH_PATH
    // makes the DLL's own imports come from its folder too.
    module_.reset(::LoadLibraryExW(W(path), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

}  // namespace win
