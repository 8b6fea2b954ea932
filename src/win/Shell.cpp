#include "win/Shell.h"

#include "win/Handles.h"
#include "win/SystemLibrary.h"
// After the Windows headers: the declarations only, for their types.
#include <shellapi.h>
#include <shlobj.h>

namespace win {
namespace {

// Loaded once and kept for the process's life.
const SystemLibrary& Shell32() {
    static const SystemLibrary library(L"shell32.dll");
    return library;
}

}  // namespace

base::Result<Text> KnownFolderPath(const GUID& id, DWORD flags) {
    const auto find = Shell32().Find<decltype(&::SHGetKnownFolderPath)>("SHGetKnownFolderPath");
    if (!find) return LastError();
    UniqueTaskText path;  // freed on failure too, as the call asks
    const HRESULT result = find(id, flags, nullptr, path.put());
    if (FAILED(result)) return base::Error::System(static_cast<std::uint32_t>(result));
    if (!path) return base::Error::System(static_cast<std::uint32_t>(E_FAIL));
    return FromW(path.get());
}

void ExecuteThroughShell(HWND owner, const wchar_t* verb, const wchar_t* file,
                         const wchar_t* parameters, const wchar_t* directory, int show) {
    if (const auto execute = Shell32().Find<decltype(&::ShellExecuteW)>("ShellExecuteW")) {
        execute(owner, verb, file, parameters, directory, show);
    }
}

}  // namespace win
