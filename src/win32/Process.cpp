#include "win32/Process.h"

#include <utility>
#include <vector>

#include "uninstall/Resolution.h"

namespace win32 {
namespace {

// The attribute that limits inheritance to one handle.
class HandleList {
public:
    explicit HandleList(HANDLE* handle) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handle,
                                         sizeof(HANDLE), nullptr, nullptr)) {
            ::DeleteProcThreadAttributeList(std::exchange(list_, nullptr));
        }
    }
    ~HandleList() {
        if (list_) ::DeleteProcThreadAttributeList(list_);
    }
    HandleList(const HandleList&) = delete;
    HandleList& operator=(const HandleList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::vector<BYTE> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A listed handle must be inheritable; it is so only for the time of the start.
class InheritableForNow {
public:
    explicit InheritableForNow(HANDLE handle) : handle_(handle) {
        DWORD flags = 0;
        if (!::GetHandleInformation(handle_, &flags)) return;
        restore_ = !(flags & HANDLE_FLAG_INHERIT);
        if (restore_) ::SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    ~InheritableForNow() {
        if (restore_) ::SetHandleInformation(handle_, HANDLE_FLAG_INHERIT, 0);
    }
    InheritableForNow(const InheritableForNow&) = delete;
    InheritableForNow& operator=(const InheritableForNow&) = delete;

private:
    HANDLE handle_;
    bool restore_ = false;
};

UniqueProcess Create(const ProcessStart& start, LPPROC_THREAD_ATTRIBUTE_LIST attributes) {
    Text line = u'"' + start.application + u'"';
    if (!start.arguments.empty()) line += u' ' + start.arguments;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = attributes ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = static_cast<WORD>(start.show);
    startup.lpAttributeList = attributes;
    const DWORD flags = attributes ? EXTENDED_STARTUPINFO_PRESENT : 0;

    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(win::W(start.application), win::W(line), nullptr, nullptr,
                          attributes ? TRUE : FALSE, flags, nullptr, win::W(start.directory),
                          &startup.StartupInfo, &info)) {
        return UniqueProcess();
    }
    ::CloseHandle(info.hThread);
    return UniqueProcess(info.hProcess);
}

}  // namespace

UniqueProcess StartProcess(const ProcessStart& start) {
    // A relative path would resolve against the current directory.
    if (!uninstall::IsLocalDrivePath(start.application) ||
        !uninstall::IsLocalDrivePath(start.directory)) {
        return UniqueProcess();
    }
    if (!start.inherit) return Create(start, nullptr);
    HANDLE listed = start.inherit;
    const HandleList list(&listed);
    if (!list.get()) return UniqueProcess();
    const InheritableForNow inheritable(listed);
    return Create(start, list.get());
}

}  // namespace win32
