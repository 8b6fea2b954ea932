#include "adapters/Process.h"

#include <memory>
#include <utility>
#include <vector>

#include "uninstall/Resolution.h"

namespace adapters {
namespace {

// The attribute that limits inheritance to the handles listed.
class HandleList {
public:
    explicit HandleList(std::vector<HANDLE>& handles) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
        if (!::InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
        list_ = list;
        if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles.data(), handles.size() * sizeof(HANDLE), nullptr,
                                         nullptr)) {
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

SuspendedProcess Create(const ProcessStart& start, LPPROC_THREAD_ATTRIBUTE_LIST attributes,
                        DWORD creation) {
    Text line = u'"' + start.application + u'"';
    if (!start.arguments.empty()) line += u' ' + start.arguments;

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = attributes ? sizeof(STARTUPINFOEXW) : sizeof(STARTUPINFOW);
    startup.StartupInfo.dwFlags = STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = static_cast<WORD>(start.show);
    startup.lpAttributeList = attributes;
    const DWORD flags = creation | (attributes ? EXTENDED_STARTUPINFO_PRESENT : 0);

    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(win::W(start.application), win::W(line), nullptr, nullptr,
                          attributes ? TRUE : FALSE, flags, nullptr, win::W(start.directory),
                          &startup.StartupInfo, &info)) {
        return {};
    }
    return {UniqueProcess(info.hProcess), win::UniqueKernelHandle(info.hThread)};
}

SuspendedProcess Start(const ProcessStart& start, DWORD creation) {
    // A relative path would resolve against the current directory.
    if (!uninstall::IsLocalDrivePath(start.application) ||
        !uninstall::IsLocalDrivePath(start.directory)) {
        return {};
    }
    if (start.inherit.empty()) return Create(start, nullptr, creation);
    std::vector<HANDLE> listed = start.inherit;
    const HandleList list(listed);
    if (!list.get()) return {};
    std::vector<std::unique_ptr<InheritableForNow>> inheritable;
    for (HANDLE handle : listed) inheritable.push_back(std::make_unique<InheritableForNow>(handle));
    return Create(start, list.get(), creation);
}

}  // namespace

UniqueProcess StartProcess(const ProcessStart& start) { return Start(start, 0).process; }

SuspendedProcess StartSuspended(const ProcessStart& start) {
    return Start(start, CREATE_SUSPENDED);
}

}  // namespace adapters
