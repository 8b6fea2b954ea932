#include "win/NtFile.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "win/SizedText.h"
#include "win/SystemLibrary.h"
// After the Windows headers.
#include <winternl.h>

namespace win {
namespace {

// Options of NtCreateFile (ntifs.h), restated.
constexpr ULONG kFileDirectoryFile = 0x00000001;
constexpr ULONG kFileSynchronousIo = 0x00000020;
constexpr ULONG kFileNonDirectoryFile = 0x00000040;
constexpr ULONG kFileOpenForBackupIntent = 0x00004000;
constexpr ULONG kFileOpenReparsePoint = 0x00200000;
constexpr ULONG kDispositionOpen = 1;    // FILE_OPEN
constexpr ULONG kDispositionCreate = 2;  // FILE_CREATE
constexpr ULONG kObjCaseInsensitive = 0x40;

using NtCreateFileFn = LONG(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK,
                                    PLARGE_INTEGER, ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using StatusToErrorFn = ULONG(NTAPI*)(LONG);

base::Result<UniqueFile> Create(HANDLE root, const Text& name, ACCESS_MASK access, ULONG attributes,
                                ULONG share, ULONG disposition, ULONG options, void* descriptor) {
    static const auto create = LoadedFunction<NtCreateFileFn>(L"ntdll.dll", "NtCreateFile");
    static const auto toError =
        LoadedFunction<StatusToErrorFn>(L"ntdll.dll", "RtlNtStatusToDosError");
    const auto bytes = name.size() * sizeof(char16_t);
    if (!create || !toError || name.empty() || bytes > 0xFFFE) {
        return base::Error::System(ERROR_INVALID_FUNCTION);
    }
    UNICODE_STRING text{static_cast<USHORT>(bytes), static_cast<USHORT>(bytes),
                        const_cast<PWSTR>(W(name))};
    OBJECT_ATTRIBUTES object{sizeof object, root, &text, kObjCaseInsensitive, descriptor, nullptr};
    IO_STATUS_BLOCK status{};
    HANDLE handle = nullptr;
    const LONG result =
        create(&handle, access | SYNCHRONIZE, &object, &status, nullptr, attributes, share,
               disposition, options | kFileSynchronousIo | kFileOpenForBackupIntent, nullptr, 0);
    if (result < 0) return base::Error::System(toError(result));
    return UniqueFile(handle);
}

}  // namespace

base::Result<UniqueFile> OpenRelative(HANDLE folder, const Text& name, ACCESS_MASK access,
                                      DWORD share) {
    if (!folder) return base::Error::System(ERROR_INVALID_HANDLE);
    return Create(folder, name, access, 0, share, kDispositionOpen, kFileOpenReparsePoint, nullptr);
}

base::Result<UniqueFile> CreateRelative(HANDLE folder, const Text& name, Kind kind,
                                        ACCESS_MASK access, DWORD share, void* descriptor) {
    if (!folder) return base::Error::System(ERROR_INVALID_HANDLE);
    const ULONG options =
        kFileOpenReparsePoint | (kind == Kind::Folder ? kFileDirectoryFile : kFileNonDirectoryFile);
    return Create(folder, name, access, FILE_ATTRIBUTE_NORMAL, share, kDispositionCreate, options,
                  descriptor);
}

base::Result<UniqueFile> OpenSystemPath(const Text& path, ACCESS_MASK access) {
    return Create(nullptr, path, access, 0, kShareAll, kDispositionOpen, 0, nullptr);
}

namespace {

// The object's own name. Wine gives "\??\C:\..." (or "\??\unix\...") at any
// length, where its GetFinalPathNameByHandleW fails from 260 characters on;
// Windows gives the device's name, which is no use here.
base::Result<Text> ObjectName(HANDLE file) {
    using Query = LONG(NTAPI*)(HANDLE, ULONG, PVOID, ULONG, PULONG);
    static const auto query = LoadedFunction<Query>(L"ntdll.dll", "NtQueryObject");
    constexpr ULONG kObjectNameInformation = 1;
    constexpr LONG kBufferOverflow = static_cast<LONG>(0x80000005);
    constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    if (!query) return base::Error::System(ERROR_INVALID_FUNCTION);
    ULONG size = 4096;
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::vector<std::uint64_t> buffer(size / sizeof(std::uint64_t) + 1);
        ULONG needed = 0;
        const LONG status =
            query(file, kObjectNameInformation, buffer.data(),
                  static_cast<ULONG>(buffer.size() * sizeof(std::uint64_t)), &needed);
        if (status >= 0) {
            const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
            return Text(reinterpret_cast<const char16_t*>(name->Buffer),
                        name->Length / sizeof(wchar_t));
        }
        if ((status != kBufferOverflow && status != kLengthMismatch) || needed <= size) break;
        size = needed;
    }
    return base::Error::System(ERROR_MORE_DATA);
}

}  // namespace

base::Result<Text> FinalPath(HANDLE file) {
    auto path = ReadSized([file](wchar_t* buffer, DWORD size) {
        return ::GetFinalPathNameByHandleW(file, buffer, size,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (path) return path;
    const DWORD error = path.error().Code();
    if (error != ERROR_MORE_DATA) return path;
    TSU_ASSIGN(const Text name, ObjectName(file));
    constexpr std::u16string_view kNt = u"\\??\\";
    const bool drive = name.size() >= kNt.size() + 3 && name[kNt.size() + 1] == u':' &&
                       name[kNt.size() + 2] == u'\\';
    if (!name.starts_with(kNt) || !(drive || name.substr(kNt.size()).starts_with(u"unix\\"))) {
        return base::Error::System(error);
    }
    return u"\\\\?\\" + name.substr(kNt.size());
}

base::Result<FileId> IdOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return LastError();
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

}  // namespace win
