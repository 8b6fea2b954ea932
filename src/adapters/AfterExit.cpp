#include "adapters/AfterExit.h"

#include <vector>

#include "adapters/LaterRemoval.h"
#include "adapters/OwnImage.h"
#include "adapters/Process.h"
#include "adapters/RegistryEntry.h"
#include "adapters/Win32FileSystem.h"
#include "adapters/Win32System.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"
#include "uninstall/Resolution.h"
#include "win/Folders.h"
#include "win/Handles.h"
#include "win/NtFile.h"
#include "win/SizedText.h"
#include "win/Win.h"
// After the Windows headers.
#include <sddl.h>

namespace adapters {
namespace {

using win::UniqueFile;
using win::UniqueKernelHandle;

void FreeLocal(void* memory) { ::LocalFree(memory); }
using LocalMemory = win::UniqueHandle<void*, &FreeLocal>;

// The copy's own name, whatever the original was called.
constexpr char16_t kCopyName[] = u"TSUninstaller.exe";
// Private folders are "<temporary folder>\TSU-<process><time>-<n>", in hex.
constexpr char16_t kPrivatePrefix[] = u"TSU-";
// The administrators' temporary folder, inside the Windows folder.
constexpr char16_t kSystemTemp[] = u"\\Temp";

Text Hex(DWORD value) {
    Text digits;
    for (int shift = 28; shift >= 0; shift -= 4) {
        digits.push_back(u"0123456789abcdef"[(value >> shift) & 0xF]);
    }
    return digits;
}

std::optional<Text> FinalPathOf(HANDLE handle) {
    const auto final = win::FinalPath(handle);
    return final ? uninstall::DriveLetterForm(*final) : std::nullopt;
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
Text PrivateFolderAccess(bool elevated) {
    if (elevated) return uninstall::PrivateFolderAccess(Text());
    UniqueKernelHandle token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put())) return Text();
    const Text user = UserSid(token.get());
    return user.empty() ? Text() : uninstall::PrivateFolderAccess(user);
}

// Where private folders are made: elevated, the Windows folder's Temp, which
// only administrators may change, from the system's known folders; else the
// user's own temporary folder, since nothing elevated runs from there.
// Resolved as every other path.
uninstall::Resolved TemporaryFolder(bool elevated) {
    Win32FileSystem files;
    base::Result<Text> path = base::Error::Silent();
    if (elevated) {
        const auto windows = Win32Folders().Folder(uninstall::KnownFolder::Windows);
        if (windows) path = *windows + kSystemTemp;
    } else {
        path = win::TempFolder();
    }
    if (!path) return path.error();
    return uninstall::Resolve(files, *path, uninstall::Expect::Folder,
                              uninstall::OpenFor::Inspection);
}

// Deletes what a handle holds: a copy or a private folder given up.
void Discard(UniqueFile& handle) {
    if (auto file = Adopt(std::move(handle))) base::Ignore((*file)->Delete());
}

// A new folder of this run only, held open without delete sharing so that
// it cannot be renamed or replaced while the copy is made and started.
struct PrivateFolder {
    Text path;
    UniqueFile handle;
};

std::optional<PrivateFolder> MakePrivateFolder(bool elevated) {
    const uninstall::Resolved temp = TemporaryFolder(elevated);
    const Text access = PrivateFolderAccess(elevated);
    if (!temp || access.empty()) return std::nullopt;
    LocalMemory descriptor;
    PSECURITY_DESCRIPTOR made = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(win::W(access), SDDL_REVISION_1,
                                                                &made, nullptr)) {
        return std::nullopt;
    }
    descriptor.reset(made);
    const Text stem = kPrivatePrefix + Hex(::GetCurrentProcessId()) + Hex(::GetTickCount()) + u"-";
    constexpr DWORD kAccess =
        FILE_LIST_DIRECTORY | FILE_ADD_FILE | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | DELETE;
    for (DWORD n = 0; n < 100; ++n) {
        auto handle =
            win::CreateRelative(HandleOf(*temp->handle), stem + Hex(n).substr(6), win::Kind::Folder,
                                kAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, made);
        if (!handle) {
            if (handle.error().Code() == ERROR_ALREADY_EXISTS) continue;
            return std::nullopt;
        }
        auto path = FinalPathOf(handle->get());
        if (!path) {
            Discard(*handle);
            return std::nullopt;
        }
        return PrivateFolder{std::move(*path), *std::move(handle)};
    }
    return std::nullopt;
}

// Writes the held image into a new file of the folder; gives the copy's
// identity.
std::optional<win::FileId> WriteCopy(HANDLE image, HANDLE folder) {
    auto made = win::CreateRelative(folder, kCopyName, win::Kind::File,
                                    GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE, 0);
    if (!made) return std::nullopt;
    UniqueFile copy = *std::move(made);
    LARGE_INTEGER start{};
    bool written = ::SetFilePointerEx(image, start, nullptr, FILE_BEGIN) != FALSE;
    std::vector<BYTE> buffer(64 * 1024);
    for (DWORD read = 0; written;) {
        if (!::ReadFile(image, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
            written = false;
        } else if (read == 0) {
            break;
        } else {
            DWORD wrote = 0;
            written =
                ::WriteFile(copy.get(), buffer.data(), read, &wrote, nullptr) && wrote == read;
        }
    }
    const auto id =
        written ? win::IdOf(copy.get()) : base::Result<win::FileId>(base::Error::Silent());
    if (!id) {
        Discard(copy);
        return std::nullopt;
    }
    return *id;
}

// The full path a process was started from, as the system gives it.
base::Result<Text> ProcessImageName(HANDLE process) {
    return win::ReadSized([process](wchar_t* buffer, DWORD size) {
        DWORD length = size;
        if (::QueryFullProcessImageNameW(process, 0, buffer, &length)) return length;
        return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER ? size * 2 : DWORD{0};
    });
}

// The identity of the file a process was started from.
base::Result<win::FileId> ImageOf(HANDLE process) {
    TSU_ASSIGN(const Text path, ProcessImageName(process));
    TSU_ASSIGN(const auto opened, Win32FileSystem().OpenFollowingLinks(path));
    return win::IdOf(HandleOf(*opened));
}

// A file's path by the names its folders' entries bear, long and in their
// case; the path itself when it cannot be opened. No handle stays open.
Text LongName(const Text& path) {
    const auto opened = Win32FileSystem().OpenFollowingLinks(path);
    const auto final = opened ? FinalPathOf(HandleOf(**opened)) : std::nullopt;
    return final.value_or(path);
}

std::uint32_t HandleValue(HANDLE handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle));
}

HANDLE FromValue(std::uint32_t value) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

// A copy that runs from a private folder of this program's temporary folder
// schedules its image and that folder for deletion at restart, only when
// elevated: then that folder is the administrators' own, and restart-time
// deletion goes by name. Without the right to (a standard user), the folder
// goes at the user's next logon.
void ScheduleOwnRemoval() {
    const bool elevated = win::TokenElevated();
    const auto image = OwnImagePath();
    const uninstall::Resolved temp = TemporaryFolder(elevated);
    if (!image || !temp) return;
    const auto separator = image->rfind(u'\\');
    const Text folder = image->substr(0, separator);
    const auto parentEnd = folder.rfind(u'\\');
    const Text name = folder.substr(parentEnd + 1);
    if (!Win32FileSystem().SameName(folder.substr(0, parentEnd), temp->path) ||
        !name.starts_with(kPrivatePrefix)) {
        return;
    }
    Win32LaterRemoval later;
    const auto system = win::SystemDirectory();
    base::Ignore(
        uninstall::ScheduleCopyRemoval(later, elevated, system ? *system : Text(), *image, folder));
}

}  // namespace

std::optional<Text> Win32AfterExit::OwnImage() { return OwnImagePath(); }

base::Status Win32AfterExit::HandOver(uninstall::OpenedFile& folder) {
    const HANDLE image = HeldOwnImage();
    const HANDLE judged = HandleOf(folder);
    const auto system = win::SystemDirectory();
    if (!image || !judged || !system) return base::Error::Silent();
    const bool elevated = win::TokenElevated();
    auto made = MakePrivateFolder(elevated);
    if (!made) return base::Error::Silent();
    const auto written = WriteCopy(image, made->handle.get());
    // The copy, open for reading only and without write or delete sharing
    // until it runs.
    UniqueFile held;
    if (written) {
        if (auto opened = win::OpenRelative(made->handle.get(), kCopyName, GENERIC_READ | DELETE,
                                            FILE_SHARE_READ)) {
            held = *std::move(opened);
        }
    }
    const auto discard = [&]() -> base::Status {
        Discard(held);
        Discard(made->handle);
        return base::Error::Silent();
    };
    const auto heldId =
        held ? win::IdOf(held.get()) : base::Result<win::FileId>(base::Error::Silent());
    if (!heldId || *heldId != *written) return discard();
    UniqueKernelHandle original(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                                              FALSE, ::GetCurrentProcessId()));
    if (!original) return discard();
    const Text copy = made->path + u"\\" + kCopyName;
    const auto arguments =
        uninstall::AfterExitArguments({HandleValue(original.get()), HandleValue(judged)});
    auto started = StartSuspended({copy, arguments, *system, SW_HIDE, {original.get(), judged}});
    if (!started.process) return discard();
    const auto startedImage = ImageOf(started.process.get());
    if (!startedImage || *startedImage != *written) {
        ::TerminateProcess(started.process.get(), 1);
        ::WaitForSingleObject(started.process.get(), INFINITE);
        return discard();
    }
    ::ResumeThread(started.thread.get());
    return {};
}

int RunAfterExit(const uninstall::AfterExitRequest& request) {
    const HANDLE original = FromValue(request.original);
    const HANDLE folder = FromValue(request.folder);
    // Only a process other than this one, whose image lies inside the folder
    // handed over, a folder on a disk; anything else removes nothing.
    const DWORD process = ::GetProcessId(original);
    if (process == 0 || process == ::GetCurrentProcessId()) return 0;
    if (::GetFileType(folder) != FILE_TYPE_DISK) return 0;
    const auto name = ProcessImageName(original);
    const auto image = name ? uninstall::DriveLetterForm(*name) : std::nullopt;
    const auto path = FinalPathOf(folder);
    Win32FileSystem files;
    if (!image || !path || !uninstall::LiesInside(*image, *path, [&files](auto& a, auto& b) {
            return files.SameName(a, b);
        })) {
        return 0;
    }
    const UniqueKernelHandle ended(original);
    auto judged = Adopt(UniqueFile(folder));
    // Before the wait: a copy ended meanwhile leaves nothing for good.
    ScheduleOwnRemoval();
    // However the original ends, killed included, its handle is signalled.
    if (::WaitForSingleObject(original, INFINITE) != WAIT_OBJECT_0) return 0;
    Win32System system;
    RegistryEntry registry;
    const bool recorded = uninstall::ReadRecord(registry).has_value();
    const bool finished = uninstall::RemovalActions(system.Get())
                              .FinishAfterExit(std::move(judged), LongName(*image), recorded);
    if (finished && recorded) uninstall::DeleteRecord(registry);
    return 0;
}

}  // namespace adapters
