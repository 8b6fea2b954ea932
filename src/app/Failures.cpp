#include "app/Failures.h"

#include <new>

#include "win/Win.h"

namespace app {
namespace {

unsigned exitCode = 0;
const wchar_t* boxTitle = nullptr;

[[noreturn]] void End() {
    ::TerminateProcess(::GetCurrentProcess(), exitCode);
    ::ExitProcess(exitCode);
}

}  // namespace

void EndFailuresWith(unsigned code, const wchar_t* title) {
    exitCode = code;
    boxTitle = title;
    std::set_new_handler(&EndOnFailedAllocation);
}

void EndOnFailedAllocation() { End(); }

void EndOnLibraryFailure() {
    if (boxTitle) ::MessageBoxW(nullptr, L"", boxTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    End();
}

}  // namespace app
