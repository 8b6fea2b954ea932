#include "app/SingleInstance.h"

#include "vcl/Form.h"

namespace app {
namespace {

constexpr wchar_t kName[] = L"Local\\Tessarine.Uninstaller";
constexpr UINT kAnswerMs = 1000;

// The full path of a process's image, empty when it cannot be read.
Text ImageOf(HANDLE process) {
    Text path(MAX_PATH * 4, u'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (!QueryFullProcessImageNameW(process, 0, win::W(path), &length)) return Text();
    path.resize(length);
    return path;
}

Text ImageOfWindow(HWND window) {
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    if (id == 0 || id == GetCurrentProcessId()) return Text();
    const win::UniqueKernelHandle process(
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    return process ? ImageOf(process.get()) : Text();
}

bool SameFile(const Text& a, const Text& b) {
    return !a.empty() && CompareStringOrdinal(win::W(a), static_cast<int>(a.size()), win::W(b),
                                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

struct Search {
    Text image;  // this executable's
    HWND found = nullptr;
};

// A shown form of a process that runs this same executable.
BOOL CALLBACK Consider(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (lstrcmpW(name, vcl::kFormClass) != 0 || !IsWindowVisible(window)) return TRUE;
    if (!SameFile(ImageOfWindow(window), search.image)) return TRUE;
    search.found = window;
    return FALSE;
}

}  // namespace

SingleInstance::SingleInstance() : name_(CreateMutexW(nullptr, FALSE, kName)) {
    const DWORD error = GetLastError();
    heldElsewhere_ = !name_ || error == ERROR_ALREADY_EXISTS;
}

bool SingleInstance::BroughtOtherForward() const {
    if (!heldElsewhere_) return false;
    Search search{ImageOf(GetCurrentProcess())};
    if (search.image.empty()) return false;
    EnumWindows(Consider, reinterpret_cast<LPARAM>(&search));
    if (!search.found) return false;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(search.found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             kAnswerMs, &answer)) {
        return false;
    }
    if (IsIconic(search.found)) ShowWindowAsync(search.found, SW_RESTORE);
    SetForegroundWindow(search.found);
    return true;
}

}  // namespace app
