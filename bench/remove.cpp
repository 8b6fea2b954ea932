// The removal benchmark's timer: removes one folder tree, either with the
// uninstaller's own removal or with the command processor's, and says how
// long it took.
//
//   bench-remove tree PATH   resolves PATH as the uninstaller resolves a folder
//                            for removal, then removes it with RemoveTree: the
//                            time of each, inside this process
//   bench-remove own PATH    starts "bench-remove tree PATH" and times it from
//                            just before CreateProcessW to the process's end
//   bench-remove rd PATH     starts "cmd.exe /d /c rd /s /q "PATH"" and times it
//                            the same way
//
// Each command answers one JSON line; "own" also passes on the child's.

#include <string>

#include "Probe.h"
#include "uninstall/Resolution.h"
#include "uninstall/Tree.h"
#include "win/Handles.h"
#include "win/Win.h"
#include "win32/Win32FileSystem.h"

namespace {

using namespace probe;

class Clock {
public:
    Clock() {
        ::QueryPerformanceFrequency(&frequency_);
        ::QueryPerformanceCounter(&start_);
    }
    long long Micros() const {
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        return (now.QuadPart - start_.QuadPart) * 1000000 / frequency_.QuadPart;
    }

private:
    LARGE_INTEGER frequency_, start_;
};

int Tree(wchar_t** arguments) {
    win32::Win32FileSystem files;
    const Clock clock;
    auto resolved = uninstall::Resolve(files, win::FromW(arguments[0]), uninstall::Expect::Folder,
                                       uninstall::OpenFor::Removal);
    const long long resolvedAt = clock.Micros();
    if (!resolved) {
        Print("{\"resolved\":false,\"error\":" + Number(resolved.error) + "}");
        return 1;
    }
    uninstall::RemoveTree(files, std::move(resolved.handle));
    Print("{\"resolved\":true,\"resolve_us\":" + Number(resolvedAt) +
          ",\"remove_us\":" + Number(clock.Micros() - resolvedAt) + "}");
    return 0;
}

// Runs the command line to its end with this process's standard handles, and
// answers the time from just before the start to the end.
int Timed(const std::wstring& application, std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    for (HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION started{};
    const Clock clock;
    if (!::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                          nullptr, nullptr, &startup, &started)) {
        Print("{\"started\":false,\"error\":" + Number(::GetLastError()) + "}");
        return 1;
    }
    const win::UniqueKernelHandle process(started.hProcess), thread(started.hThread);
    ::WaitForSingleObject(process.get(), INFINITE);
    const long long elapsed = clock.Micros();
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    Print("{\"started\":true,\"process_us\":" + Number(elapsed) + ",\"exit\":" + Number(code) +
          "}");
    return 0;
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

int Own(wchar_t** arguments) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return 1;
    return Timed(self, Quoted(self) + L" tree " + Quoted(arguments[0]));
}

int Rd(wchar_t** arguments) {
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    return Timed(cmd, Quoted(cmd) + L" /d /c rd /s /q " + Quoted(arguments[0]));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return Main(argc, argv, {{L"tree", 1, Tree}, {L"own", 1, Own}, {L"rd", 1, Rd}},
                "tree|own|rd PATH");
}
