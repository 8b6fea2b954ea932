#include "win/Folders.h"

#include "win/Handles.h"
#include "win/SizedText.h"
#include "win/Win.h"

namespace win {

base::Result<Text> SystemDirectory() {
    return ReadSized(
        [](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); });
}

base::Result<Text> TempFolder() {
    TSU_ASSIGN(auto path,
               ReadSized([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); }));
    if (path.size() > 3 && path.back() == u'\\') path.pop_back();
    return path;
}

bool TokenElevated() {
    UniqueKernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return true;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (!::GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
        return true;
    }
    return elevation.TokenIsElevated != 0;
}

bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace win
