// The benchmarks' probe: the kit's commands (tests/support/Probe.h), and
// these, which find a program's window by its title and open the process
// behind it to read or drive it:
//
//   bench-probe stats TITLE       memory, handle and window counts of the process
//   bench-probe ticks TITLE N     N timer messages to the process's timer window
//                                 (the main window when it has none), each sent
//                                 and handled before the next
//   bench-probe repaint TITLE N   N full repaints: invalidate the window and
//                                 its children, paint now
//   bench-probe close TITLE       WM_CLOSE to the window
//   bench-probe controls TITLE    the window's visible children: class, text,
//                                 rectangle on the screen
//
// TITLE is the start of the window's title as UTF-16LE in hex, so that it
// passes the command line whatever the Unix locale. Exit code 3: no such window.

#include "Probe.h"

#include "win/Win.h"
// After the system's main header, which it needs.
#include <psapi.h>

#include <string>
#include <vector>

namespace {

using namespace probe;

// The uninstaller's timer: its hidden message window and the timer's id.
constexpr wchar_t kTimerClass[] = L"TSU.Timer";
constexpr UINT_PTR kTimerId = 1;

std::wstring FromHex(const std::wstring& hex) {
    std::wstring text;
    for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
        // UTF-16LE: low byte first.
        unsigned value = std::stoul(hex.substr(i + 2, 2) + hex.substr(i, 2), nullptr, 16);
        text += wchar_t(value);
    }
    return text;
}

// Message-only windows are not top-level windows: they are found below
// HWND_MESSAGE, one after the other.
std::vector<HWND> MessageOnly() {
    std::vector<HWND> windows;
    for (HWND window = nullptr;
         (window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr)) != nullptr;)
        windows.push_back(window);
    return windows;
}

// The first visible top-level window whose title begins with the text given:
// an NSIS window adds the page's name to its title.
HWND Find(const std::wstring& title) {
    for (HWND window : TopLevelWindows())
        if (IsWindowVisible(window) && TextOf(window).starts_with(title)) return window;
    return nullptr;
}

// Every window the process owns: top-level ones with their children, and
// message-only ones. The count of USER objects that Wine lets us see.
unsigned WindowsOf(DWORD pid) {
    unsigned count = 0;
    for (const auto& list : {TopLevelWindows(), MessageOnly()}) {
        for (HWND window : list) {
            if (ProcessOf(window) != pid) continue;
            count += 1 + unsigned(Children(window).size());
        }
    }
    return count;
}

class Process {
public:
    explicit Process(DWORD pid)
        : handle_(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid)) {}
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

int Stats(HWND window, int) {
    DWORD pid = ProcessOf(window);
    Process process(pid);
    if (!process.get()) {
        Print("{\"error\":\"OpenProcess failed: " + Number(GetLastError()) + "\"}");
        return 1;
    }
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    BOOL haveMemory = GetProcessMemoryInfo(process.get(), &memory, sizeof memory);
    DWORD handles = 0;
    BOOL haveHandles = GetProcessHandleCount(process.get(), &handles);
    std::string out = "{\"pid\":" + Number(pid);
    if (haveMemory) {
        out += ",\"peak_working_set\":" + Number(memory.PeakWorkingSetSize) +
               ",\"working_set\":" + Number(memory.WorkingSetSize) +
               ",\"pagefile\":" + Number(memory.PagefileUsage) +
               ",\"peak_pagefile\":" + Number(memory.PeakPagefileUsage);
    }
    if (haveHandles) out += ",\"handles\":" + Number(handles);
    out += ",\"gdi\":" + Number(GetGuiResources(process.get(), GR_GDIOBJECTS)) +
           ",\"user\":" + Number(GetGuiResources(process.get(), GR_USEROBJECTS)) +
           ",\"windows\":" + Number(WindowsOf(pid)) + "}";
    Print(out);
    return 0;
}

int Ticks(HWND window, int count) {
    DWORD pid = ProcessOf(window);
    HWND target = window;
    for (HWND candidate : MessageOnly()) {
        if (ProcessOf(candidate) == pid && ClassOf(candidate) == kTimerClass) target = candidate;
    }
    int sent = 0;
    for (; sent < count; ++sent) {
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(target, WM_TIMER, kTimerId, 0, SMTO_ABORTIFHUNG, 10000, &result))
            break;
    }
    Print("{\"sent\":" + Number(unsigned(sent)) +
          ",\"to_timer\":" + (target != window ? "true" : "false") + "}");
    return sent == count ? 0 : 1;
}

int Repaint(HWND window, int count) {
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    // RDW_UPDATENOW sends WM_PAINT to each window and returns once all are
    // painted, so each round ends before the next begins.
    for (int i = 0; i < count; ++i)
        RedrawWindow(window, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    QueryPerformanceCounter(&end);
    auto micros = (end.QuadPart - start.QuadPart) * 1000000 / frequency.QuadPart;
    Print("{\"repaints\":" + Number(unsigned(count)) + ",\"us\":" + Number(micros) + "}");
    return 0;
}

int Controls(HWND window, int) {
    for (HWND child : Children(window)) {
        if (IsWindowVisible(child)) Print(DescribeControl(child));
    }
    return 0;
}

int Close(HWND window, int) { return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1; }

// A command on the window whose title begins with TITLE, and a count.
template <int (*command)(HWND, int)>
int OnWindow(wchar_t** arguments, int count) {
    const HWND window = Find(FromHex(arguments[0]));
    return window ? command(window, count) : kNoMatch;
}

template <int (*command)(HWND, int)>
int Once(wchar_t** arguments) {
    return OnWindow<command>(arguments, 0);
}

template <int (*command)(HWND, int)>
int Counted(wchar_t** arguments) {
    return OnWindow<command>(arguments, _wtoi(arguments[1]));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return Main(argc, argv,
                {{L"stats", 1, Once<Stats>},
                 {L"ticks", 2, Counted<Ticks>},
                 {L"repaint", 2, Counted<Repaint>},
                 {L"close", 1, Once<Close>},
                 {L"controls", 1, Once<Controls>}},
                "stats|close|controls TITLE | ticks|repaint TITLE N");
}
