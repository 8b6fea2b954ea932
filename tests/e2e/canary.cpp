// A DLL that must never be loaded: built under the name of a DLL that a
// program may look for beside itself, it leaves "<its own path>.loaded" when
// a process maps it, holding that process's current directory then (UTF-8).
// It exports what Wine's own DLLs and the program's former imports ask of
// that name, so that a load shows as a marker, not as a failure to start.

// The system's header declares this one as an import; ours is an export.
#define AlphaBlend DeclaredAlphaBlend
#include <windows.h>
#undef AlphaBlend

namespace {

void LeaveMarker(HMODULE self) {
    wchar_t path[MAX_PATH + 8];
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    lstrcatW(path, L".loaded");
    wchar_t directory[MAX_PATH];
    const DWORD size = GetCurrentDirectoryW(MAX_PATH, directory);
    char text[4 * MAX_PATH];
    const int bytes = size && size < MAX_PATH
                          ? WideCharToMultiByte(CP_UTF8, 0, directory, static_cast<int>(size), text,
                                                sizeof text, nullptr, nullptr)
                          : 0;
    const HANDLE file =
        CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(bytes), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) LeaveMarker(instance);
    return TRUE;
}

// Every export fails, as a missing feature would. The others need none: Wine's
// user32 looks up imm32's functions and goes on without them.
#if defined(CANARY_MSIMG32)
extern "C" __declspec(dllexport) BOOL WINAPI
    AlphaBlend(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION) {
    return FALSE;
}
#elif defined(CANARY_UXTHEME)
extern "C" __declspec(dllexport) BOOL WINAPI IsAppThemed() { return FALSE; }
extern "C" __declspec(dllexport) BOOL WINAPI IsThemeActive() { return FALSE; }
#elif defined(CANARY_COMCTL32)
struct INITCOMMONCONTROLSEX;
extern "C" __declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
    return FALSE;
}
#elif defined(CANARY_VERSION)
extern "C" __declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD) {
    return 0;
}
extern "C" __declspec(dllexport) BOOL WINAPI GetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID) {
    return FALSE;
}
extern "C" __declspec(dllexport) BOOL WINAPI VerQueryValueW(LPCVOID, LPCWSTR, LPVOID*, PUINT) {
    return FALSE;
}
#endif
