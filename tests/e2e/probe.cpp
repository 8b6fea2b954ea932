// Looks at the windows of a running Wine session from inside it, for the
// end-to-end tests: the harness runs it under the same wineserver as the
// program and reads its answers, one JSON object a line, as UTF-8.
//
//   e2e-probe windows          every top-level window, visible or not
//   e2e-probe box CAPTION      the visible message boxes with that caption
//   e2e-probe close CAPTION    the taskbar's close command to that window
//   e2e-probe workarea         the primary monitor's work area
//   e2e-probe syscolor INDEX   a system colour (GetSysColor)
//   e2e-probe run SHOW PROGRAM starts PROGRAM with that show state, waits, passes on
//                              its exit code
//   e2e-probe focus CAPTION    the class of the window with the keyboard focus in
//                              that window's thread, or null
//   e2e-probe shortpath PATH   the path's short spelling (GetShortPathNameW)
//   e2e-probe load DLL         loads DLL by its name: the file loaded (or null) and
//                              the current directory then
//   e2e-probe load-safely DLL  the same after the program's first statement
//
// Exit code: 0, or 3 when no window matched.

#include <string>
#include <vector>

#include "../support/ProbeOutput.h"
#include "win/SafeStart.h"
#include "win/Win.h"

namespace {

using namespace probe;

std::string Describe(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    return "{\"hwnd\":" + Number(reinterpret_cast<UINT_PTR>(window)) + ",\"pid\":" + Number(pid) +
           ",\"class\":" + Json(ClassOf(window)) + ",\"text\":" + Json(TextOf(window)) +
           ",\"visible\":" + (IsWindowVisible(window) ? "true" : "false") +
           ",\"enabled\":" + (IsWindowEnabled(window) ? "true" : "false") +
           ",\"style\":" + Number(DWORD(GetWindowLongW(window, GWL_STYLE))) +
           ",\"exstyle\":" + Number(DWORD(GetWindowLongW(window, GWL_EXSTYLE))) +
           ",\"owner\":" + Number(reinterpret_cast<UINT_PTR>(GetWindow(window, GW_OWNER))) +
           ",\"rect\":" + Json(frame) + ",\"client\":" +
           Json(RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom}) + "}";
}

// A box's buttons and its icon are found by kind, so that nothing depends on the other controls'
// numbers.
std::string DescribeBox(HWND box) {
    std::string buttons, icon = "false";
    for (HWND child : Children(box)) {
        if (!IsWindowVisible(child)) continue;
        std::wstring kind = ClassOf(child);
        LONG style = GetWindowLongW(child, GWL_STYLE);
        if (_wcsicmp(kind.c_str(), L"Button") == 0) {
            RECT r{};
            GetWindowRect(child, &r);
            if (!buttons.empty()) buttons += ",";
            buttons += "{\"text\":" + Json(TextOf(child)) + ",\"rect\":" + Json(r) + "}";
        } else if (_wcsicmp(kind.c_str(), L"Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
                   Ask(child, STM_GETICON, 0, 0)) {
            icon = "true";
        }
    }
    std::string description = Describe(box);
    description.pop_back();
    return description + ",\"message\":" + Json(BoxMessage(box)) + ",\"buttons\":[" + buttons +
           "],\"icon\":" + icon + "}";
}

int Windows() {
    for (HWND window : TopLevelWindows()) Print(Describe(window));
    return 0;
}

int Boxes(const std::wstring& caption) {
    int found = 0;
    for (HWND window : TopLevelWindows()) {
        if (!IsBox(window, caption)) continue;
        Print(DescribeBox(window));
        ++found;
    }
    return found ? 0 : 3;
}

// What the taskbar sends when its close command is chosen.
int Close(const std::wstring& caption) {
    int found = 0;
    for (HWND window : TopLevelWindows()) {
        if (!IsWindowVisible(window) || TextOf(window) != caption) continue;
        PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        Print(Describe(window));
        ++found;
    }
    return found ? 0 : 3;
}

int WorkArea() {
    RECT area{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    Print("{\"workarea\":" + Json(area) + "}");
    return 0;
}

int SysColor(int index) {
    COLORREF colour = GetSysColor(index);
    char buffer[64];
    wsprintfA(buffer, "{\"rgb\":[%d,%d,%d]}", GetRValue(colour), GetGValue(colour),
              GetBValue(colour));
    Print(buffer);
    return 0;
}

}  // namespace

// The window that has the keyboard focus in the thread of the window of
// that caption: its class, or none.
int Focus(const std::wstring& caption) {
    const HWND window = FindWindowW(nullptr, caption.c_str());
    if (!window) return 3;
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return 3;
    Print("{\"focus\":" + (info.hwndFocus ? Json(ClassOf(info.hwndFocus)) : "null") + "}");
    return 0;
}

// Starts a program with the show state a starter asks for (STARTUPINFO's
// wShowWindow), waits for it and ends with its exit code.
int Run(int show, const wchar_t* program) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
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

int ShortPath(const wchar_t* path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(path, buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 3;
    Print("{\"path\":" + Json(std::wstring(buffer, length)) + "}");
    return 0;
}

// Loads a DLL by its bare name, as code inside the program might, after the
// program's own first statement when safely is set.
int Load(const wchar_t* name, bool safely) {
    if (safely) win::RestrictLoadingAndEnterSystemDirectory();
    const HMODULE module = LoadLibraryW(name);
    wchar_t path[MAX_PATH] = L"";
    if (module) GetModuleFileNameW(module, path, MAX_PATH);
    wchar_t directory[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, directory);
    Print("{\"loaded\":" + (module ? Json(path) : "null") + ",\"directory\":" + Json(directory) +
          "}");
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"windows") return Windows();
    if (command == L"box" && argc > 2) return Boxes(argv[2]);
    if (command == L"close" && argc > 2) return Close(argv[2]);
    if (command == L"workarea") return WorkArea();
    if (command == L"syscolor" && argc > 2) return SysColor(_wtoi(argv[2]));
    if (command == L"run" && argc > 3) return Run(_wtoi(argv[2]), argv[3]);
    if (command == L"focus" && argc > 2) return Focus(argv[2]);
    if (command == L"shortpath" && argc > 2) return ShortPath(argv[2]);
    if (command == L"load" && argc > 2) return Load(argv[2], false);
    if (command == L"load-safely" && argc > 2) return Load(argv[2], true);
    Print(
        "usage: e2e-probe windows | box CAPTION | close CAPTION | workarea | syscolor INDEX"
        " | run SHOW PROGRAM | focus CAPTION | shortpath PATH | load DLL | load-safely DLL");
    return 2;
}
