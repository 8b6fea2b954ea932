// The removal benchmark's timer: removes one folder tree, either with the
// uninstaller's own removal or with the command processor's, and says how
// long it took.
//
//   bench-remove tree PATH   resolves PATH as the uninstaller resolves a folder
//                            for removal, then removes it as the uninstaller
//                            does, with every check (under Wine the Unix
//                            side's too): the time of each, inside this process
//   bench-remove bare PATH   the same, but each entry's final path is taken
//                            to be its folder's plus its name, unasked, and
//                            nothing of the Unix side is checked: the removal
//                            without its checks
//   bench-remove own PATH    starts "bench-remove tree PATH" and times it from
//                            just before CreateProcessW to the process's end
//   bench-remove unchecked PATH  the same with "bench-remove bare PATH"
//   bench-remove rd PATH     starts "cmd.exe /d /c rd /s /q "PATH"" and times it
//                            the same way
//   bench-remove run EXE LINE  starts EXE with the command line LINE and times
//                            it the same way
//
// Each command answers one JSON line; "own" and "unchecked" also pass on the
// child's.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Probe.h"
#include "adapters/Win32FileSystem.h"
#include "adapters/WineSide.h"
#include "uninstall/RemovalPolicy.h"
#include "uninstall/Resolution.h"
#include "win/Handles.h"
#include "win/Win.h"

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

enum class Checks { Every, None };

// A handle whose final path is its folder's plus its name, never asked of the
// system; all else is the handle's own.
class Unasked final : public uninstall::OpenedFile {
public:
    Unasked(std::unique_ptr<uninstall::OpenedFile> file, Text path)
        : file_(std::move(file)), path_(std::move(path)) {}

    base::Result<uninstall::FileIdentity> Identity() override { return file_->Identity(); }
    base::Result<std::vector<Text>> List() override { return file_->List(); }
    base::Result<Text> LongName(const Text& name) override { return file_->LongName(name); }
    uninstall::Opened OpenChild(const Text& name) override {
        TSU_ASSIGN(auto child, file_->OpenChild(name));
        return std::unique_ptr<uninstall::OpenedFile>(
            std::make_unique<Unasked>(std::move(child), uninstall::ChildPath(path_, name)));
    }
    base::Result<std::uint32_t> Attributes() override { return file_->Attributes(); }
    base::Result<std::uint32_t> ReparseTag() override { return file_->ReparseTag(); }
    base::Result<Text> FinalPath() override { return u"\\\\?\\" + path_; }
    base::Status Delete() override { return file_->Delete(); }
    base::Status Undelete() override { return file_->Undelete(); }
    uninstall::Opened OpenToAppend(const Text& name) override { return file_->OpenToAppend(name); }
    base::Result<std::uint32_t> Names() override { return file_->Names(); }
    base::Status Append(const Text& text) override { return file_->Append(text); }

private:
    std::unique_ptr<uninstall::OpenedFile> file_;
    Text path_;
};

int Remove(wchar_t** arguments, Checks checks) {
    adapters::Win32FileSystem files;
    const Clock clock;
    auto resolved = uninstall::Resolve(files, win::FromW(arguments[0]), uninstall::Expect::Folder,
                                       uninstall::OpenFor::Removal);
    // What the uninstaller keeps under Wine, read as it reads it once for a run.
    std::optional<uninstall::UnixSide> unixSide;
    if (checks != Checks::None) {
        if (const auto wine = adapters::OpenWineSide()) {
            unixSide = uninstall::UnixSide::Read(files, *wine);
        }
    }
    const long long resolvedAt = clock.Micros();
    if (!resolved) {
        Print("{\"resolved\":false,\"error\":" + Number(resolved.error().Code()) + "}");
        return 1;
    }
    auto root = std::move(resolved->handle);
    if (checks == Checks::None) root = std::make_unique<Unasked>(std::move(root), resolved->path);
    const uninstall::RemovalPolicy policy(files, {}, std::move(unixSide), std::nullopt);
    policy.RemoveTree(std::move(root));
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

int Tree(wchar_t** arguments) { return Remove(arguments, Checks::Every); }
int Bare(wchar_t** arguments) { return Remove(arguments, Checks::None); }

int Child(const wchar_t* way, wchar_t** arguments) {
    wchar_t self[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return 1;
    return Timed(self, Quoted(self) + L" " + way + L" " + Quoted(arguments[0]));
}

int Own(wchar_t** arguments) { return Child(L"tree", arguments); }
int Unchecked(wchar_t** arguments) { return Child(L"bare", arguments); }

int Rd(wchar_t** arguments) {
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    const std::wstring cmd = std::wstring(system) + L"\\cmd.exe";
    return Timed(cmd, Quoted(cmd) + L" /d /c rd /s /q " + Quoted(arguments[0]));
}

int Run(wchar_t** arguments) { return Timed(arguments[0], arguments[1]); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    return Main(argc, argv,
                {{L"tree", 1, Tree},
                 {L"bare", 1, Bare},
                 {L"own", 1, Own},
                 {L"unchecked", 1, Unchecked},
                 {L"rd", 1, Rd},
                 {L"run", 2, Run}},
                "tree|bare|own|unchecked|rd PATH, or run EXE LINE");
}
