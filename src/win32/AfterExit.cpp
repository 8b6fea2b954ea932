#include "win32/AfterExit.h"

#include "uninstall/Removal.h"
#include "uninstall/Resolution.h"
#include "win/Folders.h"
#include "win/Handles.h"
#include "win/Win.h"
#include "win32/LaterRemoval.h"
#include "win32/Process.h"
#include "win32/Win32FileSystem.h"
#include "win32/Win32Shell.h"
// After the Windows headers.
#include <sddl.h>

namespace win32 {
namespace {

using win::UniqueKernelHandle;

void FreeLocal(void* memory) { ::LocalFree(memory); }
using LocalMemory = win::UniqueHandle<void*, &FreeLocal>;

// The copy's own name, whatever the original was called.
constexpr char16_t kCopyName[] = u"TSUninstaller.exe";
// Private folders are "<temporary folder>\TSU-<process><time>-<n>", in hex.
constexpr char16_t kPrivatePrefix[] = u"TSU-";
// How long the copy waits for the original to end.
constexpr DWORD kOriginalWaitMs = 5 * 60 * 1000;

UniqueKernelHandle Open(const Text& path, DWORD access, DWORD share, DWORD flags) {
    const HANDLE handle =
        ::CreateFileW(win::W(path), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    return UniqueKernelHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

std::optional<Text> ModulePath() {
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        Text buffer(size, u'\0');
        const DWORD length = ::GetModuleFileNameW(nullptr, win::W(buffer), size);
        if (length == 0) return std::nullopt;
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
    }
    return std::nullopt;
}

Text Hex(DWORD value) {
    Text digits;
    for (int shift = 28; shift >= 0; shift -= 4) {
        digits.push_back(u"0123456789abcdef"[(value >> shift) & 0xF]);
    }
    return digits;
}

// The user's SID as a string; empty when it cannot be read.
Text UserSid(HANDLE token) {
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        return Text();
    }
    LocalMemory text;
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        return Text();
    }
    text.reset(sid);
    return win::FromW(sid);
}

// The private folder's access. An elevated token's own user is left out: the
// user's unelevated processes could otherwise replace the copy before it
// starts, elevated.
Text PrivateFolderAccess() {
    if (win::TokenElevated()) return uninstall::PrivateFolderAccess(Text());
    UniqueKernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return Text();
    const Text user = UserSid(token.get());
    return user.empty() ? Text() : uninstall::PrivateFolderAccess(user);
}

// A new folder of this run only, held open so that it cannot be renamed or
// replaced while the copy is made and started.
struct PrivateFolder {
    Text path;
    UniqueKernelHandle handle;
};

std::optional<PrivateFolder> MakePrivateFolder() {
    const auto temp = win::TempFolder();
    const Text access = PrivateFolderAccess();
    if (!temp || access.empty()) return std::nullopt;
    LocalMemory descriptor;
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(win::W(access), SDDL_REVISION_1,
                                                                &made, nullptr)) {
        return std::nullopt;
    }
    descriptor.reset(made);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, made, FALSE};
    const Text stem = *temp + u"\\" + kPrivatePrefix + Hex(::GetCurrentProcessId()) +
                      Hex(::GetTickCount()) + u"-";
    for (DWORD n = 0; n < 100; ++n) {
        Text path = stem + Hex(n).substr(6);
        if (!::CreateDirectoryW(win::W(path), &attributes)) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS) continue;
            return std::nullopt;
        }
        auto handle =
            Open(path, FILE_LIST_DIRECTORY | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        if (!handle) {
            ::RemoveDirectoryW(win::W(path));
            return std::nullopt;
        }
        return PrivateFolder{std::move(path), std::move(handle)};
    }
    return std::nullopt;
}

// The folder part of a path.
Text Parent(const Text& path) {
    const auto separator = path.rfind(u'\\');
    return separator == Text::npos ? Text() : path.substr(0, separator);
}

// A copy that runs from a private folder schedules its image and that folder
// for deletion at restart; without the right to (a standard user), the
// folder goes at the user's next logon.
void ScheduleOwnRemoval() {
    const auto image = ModulePath();
    const auto temp = win::TempFolder();
    if (!image || !temp) return;
    const Text folder = Parent(*image);
    const Text name = folder.substr(Parent(folder).size() + 1);
    if (Parent(folder) != *temp || !name.starts_with(kPrivatePrefix)) {
        return;
    }
    Win32LaterRemoval later;
    uninstall::ScheduleCopyRemoval(later, win::TokenElevated(),
                                   win::SystemDirectory().value_or(Text()), *image, folder);
}

}  // namespace

std::optional<Text> Win32AfterExit::OwnImage() {
    const auto path = ModulePath();
    if (!path) return std::nullopt;
    const auto file = Win32FileSystem().Open(*path, uninstall::OpenFor::Inspection);
    const auto final = file ? file->FinalPath() : std::nullopt;
    return final ? uninstall::DriveLetterForm(*final) : std::nullopt;
}

bool Win32AfterExit::HandOver(const Text& folder) {
    const auto image = ModulePath();
    const auto system = win::SystemDirectory();
    if (!image || !system) return false;
    auto made = MakePrivateFolder();
    if (!made) return false;
    const Text copy = made->path + u"\\" + kCopyName;
    UniqueKernelHandle held;  // the copy, open with no sharing but reading until it runs
    const auto discard = [&] {
        held.reset();
        ::DeleteFileW(win::W(copy));
        made->handle.reset();
        ::RemoveDirectoryW(win::W(made->path));
        return false;
    };
    if (!::CopyFileW(win::W(*image), win::W(copy), TRUE)) return discard();
    // The original's read-only attribute would keep the copy at restart.
    ::SetFileAttributesW(win::W(copy), FILE_ATTRIBUTE_NORMAL);
    held = Open(copy, GENERIC_READ, FILE_SHARE_READ, 0);
    UniqueKernelHandle original(::OpenProcess(SYNCHRONIZE, FALSE, ::GetCurrentProcessId()));
    if (!held || !original) return discard();
    const auto handle =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(original.get()));
    const auto started = StartProcess(
        {copy, uninstall::AfterExitArguments({handle, folder}), *system, SW_HIDE, original.get()});
    return started ? true : discard();
}

int RunAfterExit(const uninstall::AfterExitRequest& request) {
    const UniqueKernelHandle original(
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(request.original)));
    // Only once the original has ended; a handle that cannot be waited for, or
    // that names this process, removes nothing.
    if (::WaitForSingleObject(original.get(), kOriginalWaitMs) == WAIT_OBJECT_0) {
        Win32FileSystem files;
        Win32Shell shell;
        uninstall::RemovalActions(files, shell).StartFolderRemoval(request.folder);
    }
    ScheduleOwnRemoval();
    return 0;
}

}  // namespace win32
