// The end-to-end tests' probe: the kit's commands (tests/support/Probe.h) and
//
//   e2e-probe close CAPTION    the taskbar's close command to that window
//   e2e-probe wmclose CAPTION  WM_CLOSE to that window, as a program asks it to close
//   e2e-probe workarea         the primary monitor's work area
//   e2e-probe syscolor INDEX   a system colour (GetSysColor)
//   e2e-probe run SHOW PROGRAM starts PROGRAM with that show state, waits, passes on
//                              its exit code
//   e2e-probe exec PROGRAM LINE  starts PROGRAM with exactly that command line, as a
//                              package manager does, waits, and prints its whole exit
//                              code (a Unix exit status keeps only its low byte)
//   e2e-probe focus CAPTION    the class of the window with the keyboard focus in
//                              that window's thread, or null
//   e2e-probe shortpath PATH   the path's short spelling (GetShortPathNameW)
//   e2e-probe cursor           the cursor that Windows shows now (GetCursorInfo)
//   e2e-probe sample KIND X Y  shows a 64 x 64 window at X, Y with the system's cursor
//                              KIND (arrow or hand); says it is ready, then keeps it
//                              until its input ends
//   e2e-probe load DLL         loads DLL by its name: the file loaded (or null) and
//                              the current directory then
//   e2e-probe load-safely DLL  the same after the program's first statement
//   e2e-probe holdname NAME CAPTION  holds the mutex NAME as another program would;
//                              with a CAPTION other than "-" it also shows a window
//                              of the program's form class with that caption; says it
//                              is ready, then keeps them until its input ends
//   e2e-probe knownfolders     every folder of the known-folder manager's list: its
//                              name, category and path (null when it has none)

#include "Probe.h"

#include <string>

#include "win/SafeStart.h"
#include "win/Win.h"
// After the Windows headers.
#include <shlobj.h>
#include <shobjidl.h>

namespace {

using namespace probe;

bool Titled(HWND window, const std::wstring& caption) { return TextOf(window) == caption; }

// What the taskbar sends when its close command is chosen.
int Close(wchar_t** arguments) {
    return PostToWindows(Titled, arguments[0], WM_SYSCOMMAND, SC_CLOSE, true);
}

int WmClose(wchar_t** arguments) { return PostToWindows(Titled, arguments[0], WM_CLOSE, 0, true); }

int WorkArea(wchar_t**) {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    Print("{\"workarea\":" + Json(area) + "}");
    return 0;
}

int SysColor(wchar_t** arguments) {
    const COLORREF colour = GetSysColor(_wtoi(arguments[0]));
    Print("{\"rgb\":[" + Number(GetRValue(colour)) + "," + Number(GetGValue(colour)) + "," +
          Number(GetBValue(colour)) + "]}");
    return 0;
}

// The window that has the keyboard focus in the thread of the window of
// that caption: its class, or none.
int Focus(wchar_t** arguments) {
    const HWND window = FindWindowW(nullptr, arguments[0]);
    if (!window) return kNoMatch;
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return kNoMatch;
    Print("{\"focus\":" + (info.hwndFocus ? Json(ClassOf(info.hwndFocus)) : "null") + "}");
    return 0;
}

// Starts a program with the show state a starter asks for (STARTUPINFO's
// wShowWindow), waits for it and ends with its exit code.
int Run(wchar_t** arguments) {
    const wchar_t* program = arguments[1];
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(_wtoi(arguments[0]));
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    if (!CreateProcessW(program, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return 4;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 4;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

int Exec(wchar_t** arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    std::wstring commandLine = arguments[1];
    if (!CreateProcessW(arguments[0], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        Print("{\"error\":" + Number(GetLastError()) + "}");
        return 4;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const bool read = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    if (!read) return 4;
    Print("{\"exit\":" + Number(code) + "}");
    return 0;
}

int ShortPath(wchar_t** arguments) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(arguments[0], buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 3;
    Print("{\"path\":" + Json(std::wstring(buffer, length)) + "}");
    return 0;
}

// The handle belongs to the process that set the cursor.
int Cursor(wchar_t**) {
    CURSORINFO shown{};
    shown.cbSize = sizeof(shown);
    if (!GetCursorInfo(&shown)) return 1;
    Print("{\"cursor\":" + Number(reinterpret_cast<UINT_PTR>(shown.hCursor)) +
          ",\"showing\":" + Bool(shown.flags & CURSOR_SHOWING) + "}");
    return 0;
}

DWORD WINAPI QuitWhenInputEnds(void* thread) {
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got) {
    }
    PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(thread)), WM_QUIT, 0, 0);
    return 0;
}

// A window whose class cursor is one of the system's: what this Wine and this
// X server show for that cursor, whatever their cursor theme.
int Sample(wchar_t** arguments) {
    const std::wstring kind = arguments[0];
    if (kind != L"arrow" && kind != L"hand") return kUsage;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, kind == L"hand" ? IDC_HAND : IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    windowClass.lpszClassName = L"TSU.CursorSample";
    if (!RegisterClassW(&windowClass)) return 1;
    const HWND window = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClass.lpszClassName,
                                        L"cursor sample", WS_POPUP | WS_VISIBLE,
                                        _wtoi(arguments[1]), _wtoi(arguments[2]), 64, 64, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    UpdateWindow(window);
    Print("{\"ready\":true,\"cursor\":" + Number(reinterpret_cast<UINT_PTR>(windowClass.hCursor)) +
          "}");
    const DWORD thread = GetCurrentThreadId();
    CloseHandle(CreateThread(nullptr, 0, QuitWhenInputEnds,
                             reinterpret_cast<void*>(static_cast<UINT_PTR>(thread)), 0, nullptr));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    DestroyWindow(window);
    return 0;
}

int HoldName(wchar_t** arguments) {
    const HANDLE name = CreateMutexW(nullptr, TRUE, arguments[0]);
    if (!name) return 1;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    HWND window = nullptr;
    if (std::wstring(arguments[1]) != L"-") {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        windowClass.lpszClassName = L"TSU.Form";
        if (!RegisterClassW(&windowClass)) return 1;
        window = CreateWindowExW(0, windowClass.lpszClassName, arguments[1],
                                 WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
        if (!window) return 1;
    }
    Print("{\"ready\":true,\"existed\":" + Bool(existed) + "}");
    const DWORD thread = GetCurrentThreadId();
    CloseHandle(CreateThread(nullptr, 0, QuitWhenInputEnds,
                             reinterpret_cast<void*>(static_cast<UINT_PTR>(thread)), 0, nullptr));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    if (window) DestroyWindow(window);
    CloseHandle(name);
    return 0;
}

// Loads a DLL by its bare name, as code inside the program might.
int LoadNow(const wchar_t* name) {
    const HMODULE module = LoadLibraryW(name);
    wchar_t path[MAX_PATH] = L"";
    if (module) GetModuleFileNameW(module, path, MAX_PATH);
    wchar_t directory[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, directory);
    Print("{\"loaded\":" + (module ? Json(path) : "null") + ",\"directory\":" + Json(directory) +
          "}");
    return 0;
}

int Load(wchar_t** arguments) { return LoadNow(arguments[0]); }

// The same after the program's own first statement.
int LoadSafely(wchar_t** arguments) {
    win::RestrictLoadingAndEnterSystemDirectory();
    return LoadNow(arguments[0]);
}

const char* CategoryName(KF_CATEGORY category) {
    switch (category) {
        case KF_CATEGORY_VIRTUAL:
            return "virtual";
        case KF_CATEGORY_FIXED:
            return "fixed";
        case KF_CATEGORY_COMMON:
            return "common";
        case KF_CATEGORY_PERUSER:
            return "peruser";
    }
    return "unknown";
}

// The known-folder manager's own list, each folder's path as the manager's
// folder object gives it, made or not.
int KnownFolders(wchar_t**) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
    IKnownFolderManager* manager = nullptr;
    KNOWNFOLDERID* ids = nullptr;
    UINT count = 0;
    if (FAILED(CoCreateInstance(CLSID_KnownFolderManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IKnownFolderManager, reinterpret_cast<void**>(&manager))) ||
        FAILED(manager->GetFolderIds(&ids, &count))) {
        return 1;
    }
    for (UINT i = 0; i < count; ++i) {
        IKnownFolder* folder = nullptr;
        if (FAILED(manager->GetFolder(ids[i], &folder))) continue;
        KNOWNFOLDER_DEFINITION definition{};
        const bool defined = SUCCEEDED(folder->GetFolderDefinition(&definition));
        PWSTR path = nullptr;
        const bool hasPath = SUCCEEDED(folder->GetPath(KF_FLAG_DONT_VERIFY, &path)) && path;
        Print(std::string("{\"name\":") +
              (defined && definition.pszName ? Json(definition.pszName) : "null") +
              ",\"category\":\"" + (defined ? CategoryName(definition.category) : "unknown") +
              "\"" + ",\"path\":" + (hasPath ? Json(path) : "null") + "}");
        CoTaskMemFree(path);
        if (defined) FreeKnownFolderDefinitionFields(&definition);
        folder->Release();
    }
    CoTaskMemFree(ids);
    manager->Release();
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return Main(argc, argv,
                {{L"close", 1, Close},
                 {L"wmclose", 1, WmClose},
                 {L"workarea", 0, WorkArea},
                 {L"syscolor", 1, SysColor},
                 {L"run", 2, Run},
                 {L"exec", 2, Exec},
                 {L"focus", 1, Focus},
                 {L"shortpath", 1, ShortPath},
                 {L"cursor", 0, Cursor},
                 {L"sample", 3, Sample},
                 {L"load", 1, Load},
                 {L"load-safely", 1, LoadSafely},
                 {L"holdname", 2, HoldName},
                 {L"knownfolders", 0, KnownFolders}},
                "close CAPTION | wmclose CAPTION | workarea | syscolor INDEX | run SHOW PROGRAM | "
                "exec PROGRAM LINE | focus CAPTION | "
                "shortpath PATH | cursor | sample arrow|hand X Y | load DLL | load-safely DLL | "
                "holdname NAME CAPTION | knownfolders");
}
