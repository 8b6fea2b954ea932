#include "adapters/Win32FileSystem.h"

#include <cstdint>
#include <vector>

#include "win/Handles.h"
#include "win/NtFile.h"
#include "win/SizedText.h"
#include "win/SystemLibrary.h"
#include "win/Win.h"
// After the Windows headers.
#include <winternl.h>

namespace adapters {

// The values the removal actions restate from Windows.
static_assert(uninstall::kAttributeHidden == FILE_ATTRIBUTE_HIDDEN);
static_assert(uninstall::kAttributeSystem == FILE_ATTRIBUTE_SYSTEM);
static_assert(uninstall::kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(uninstall::kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(uninstall::kReparseTagNameSurrogate));
static_assert(uninstall::IsNameSurrogate(IO_REPARSE_TAG_MOUNT_POINT));
static_assert(uninstall::IsNameSurrogate(IO_REPARSE_TAG_SYMLINK));
static_assert(!uninstall::IsNameSurrogate(IO_REPARSE_TAG_DEDUP));
static_assert(uninstall::kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(uninstall::kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(uninstall::kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(uninstall::kErrorSharingViolation == ERROR_SHARING_VIOLATION);

namespace {

constexpr DWORD kDeletionAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
constexpr DWORD kRemovalAccess = kDeletionAccess | FILE_LIST_DIRECTORY;

// FileDispositionInfoEx (Windows 10, on NTFS) with POSIX semantics: the
// name goes at once, even while another program holds the file open, so its
// folder can go right after it. Restated: older headers lack them.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosix = 0x2;
constexpr DWORD kDispositionIgnoreReadOnly = 0x10;

// What may still be had when the removal's access is refused: a file that
// may be deleted but not read needs no listing; a folder that another
// process has as its current directory cannot be deleted, but what is in it
// can, as with rd.
DWORD FallbackAccess(DWORD error) {
    if (error == ERROR_ACCESS_DENIED) return kDeletionAccess;
    if (error == ERROR_SHARING_VIOLATION) return kRemovalAccess & ~DWORD{DELETE};
    return 0;
}

DWORD AccessFor(uninstall::OpenFor purpose) {
    switch (purpose) {
        case uninstall::OpenFor::Inspection:
            return FILE_READ_ATTRIBUTES;
        case uninstall::OpenFor::Listing:
            return FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY;
        case uninstall::OpenFor::Deletion:
            return kDeletionAccess;
        case uninstall::OpenFor::Removal:
            return kRemovalAccess;
        case uninstall::OpenFor::Writing:
            return FILE_READ_ATTRIBUTES | FILE_ADD_FILE;
    }
    return FILE_READ_ATTRIBUTES;
}

// The file system's own folding of names.
bool SameOrdinal(const Text& a, const Text& b) {
    return ::CompareStringOrdinal(win::W(a), static_cast<int>(a.size()), win::W(b),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// A drive path too long for the plain form, in the form that takes any
// length (the removal's paths are normalised already); any other as it is.
Text Extended(const Text& path) {
    const bool drive = path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
    return drive && path.size() >= MAX_PATH ? u"\\\\?\\" + path : path;
}

// The files of this file system that are open are listed, newest first: a
// file handed in is one of them, and its handle may be taken, only when it is
// found there.
class Win32OpenedFile final : public uninstall::OpenedFile {
public:
    // refused: the error of the open for removal that this one, with less
    // access, stands in for.
    explicit Win32OpenedFile(win::UniqueFile file, DWORD refused = 0)
        : file_(std::move(file)), refused_(refused), next_(first_) {
        if (next_) next_->previous_ = this;
        first_ = this;
    }
    ~Win32OpenedFile() override {
        (previous_ ? previous_->next_ : first_) = next_;
        if (next_) next_->previous_ = previous_;
    }
    Win32OpenedFile(const Win32OpenedFile&) = delete;
    Win32OpenedFile& operator=(const Win32OpenedFile&) = delete;

    // The handle of file when it is one of these; null otherwise.
    static HANDLE HandleOf(const uninstall::OpenedFile& file) {
        for (const Win32OpenedFile* open = first_; open; open = open->next_) {
            if (open == &file) return open->file_.get();
        }
        return nullptr;
    }

    base::Result<std::vector<Text>> List() override {
        std::vector<Text> names;
        TSU_TRY(ForEachEntry([&names](const FILE_ID_BOTH_DIR_INFO& entry) {
            Text name = win::FromW(entry.FileName, entry.FileNameLength / sizeof(wchar_t));
            if (name != u"." && name != u"..") names.push_back(std::move(name));
            return true;
        }));
        return names;
    }

    base::Result<Text> LongName(const Text& name) override {
        std::optional<Text> found;
        TSU_TRY(ForEachEntry([&](const FILE_ID_BOTH_DIR_INFO& entry) {
            Text own = win::FromW(entry.FileName, entry.FileNameLength / sizeof(wchar_t));
            const Text alias = win::FromW(entry.ShortName, entry.ShortNameLength / sizeof(wchar_t));
            if (SameOrdinal(own, name) || (!alias.empty() && SameOrdinal(alias, name))) {
                found = std::move(own);
                return false;
            }
            return true;
        }));
        if (!found) return base::Error::System(ERROR_FILE_NOT_FOUND);
        return *std::move(found);
    }

    uninstall::Opened OpenChild(const Text& name) override {
        auto child = win::OpenRelative(file_.get(), name, kRemovalAccess);
        const DWORD refused = child ? 0 : child.error().Code();
        const DWORD fallback = FallbackAccess(refused);
        if (fallback) child = win::OpenRelative(file_.get(), name, fallback);
        if (!child) return std::move(child).error();
        return std::unique_ptr<uninstall::OpenedFile>(
            std::make_unique<Win32OpenedFile>(*std::move(child), fallback ? refused : 0));
    }

    // The file index and the size of its file system. Wine gives each drive
    // letter a serial number of its own (it asks its mount manager for it, at
    // the cost of a whole deletion), so the serial cannot tell that two
    // drives reach one Unix folder; the size of the file system can.
    base::Result<uninstall::FileIdentity> Identity() override {
        using Query = LONG(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, void*, ULONG, int);
        static const auto file = win::LoadedFunction<Query>(L"ntdll.dll", "NtQueryInformationFile");
        static const auto volume =
            win::LoadedFunction<Query>(L"ntdll.dll", "NtQueryVolumeInformationFile");
        if (!file || !volume) return win::LastError();
        constexpr int kFileInternalInformation = 6;
        constexpr int kFileFsSizeInformation = 3;
        IO_STATUS_BLOCK status{};
        LARGE_INTEGER index{};  // FILE_INTERNAL_INFORMATION
        struct {
            LARGE_INTEGER total, available;
            ULONG sectorsPerUnit, bytesPerSector;
        } size{};  // FILE_FS_SIZE_INFORMATION
        if (file(file_.get(), &status, &index, sizeof index, kFileInternalInformation) < 0 ||
            volume(file_.get(), &status, &size, sizeof size, kFileFsSizeInformation) < 0) {
            return base::Error::System(ERROR_GEN_FAILURE);
        }
        const std::uint64_t unit = std::uint64_t{size.sectorsPerUnit} * size.bytesPerSector;
        return uninstall::FileIdentity{static_cast<std::uint64_t>(size.total.QuadPart) * unit,
                                       static_cast<std::uint64_t>(index.QuadPart)};
    }

    base::Result<std::uint32_t> Attributes() override {
        TSU_ASSIGN(const auto info, Tag());
        return std::uint32_t{info.FileAttributes};
    }

    base::Result<std::uint32_t> ReparseTag() override {
        TSU_ASSIGN(const auto info, Tag());
        return std::uint32_t{(info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.ReparseTag
                                                                                  : 0};
    }

    base::Result<Text> FinalPath() override { return win::FinalPath(file_.get()); }

    base::Status Delete() override {
        struct {
            DWORD flags;
        } posix{kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly};
        if (::SetFileInformationByHandle(file_.get(), kFileDispositionInfoEx, &posix,
                                         sizeof posix)) {
            return {};
        }
        if (DeleteOnClose()) return {};
        // Opened without the right to delete because another program holds
        // it: that is why, not the right missing.
        if (refused_ == ERROR_SHARING_VIOLATION) return base::Error::System(refused_);
        return win::LastError();
    }

    base::Status Undelete() override {
        FILE_DISPOSITION_INFO keep{FALSE};
        if (::SetFileInformationByHandle(file_.get(), FileDispositionInfo, &keep, sizeof keep)) {
            return {};
        }
        return win::LastError();
    }

    uninstall::Opened OpenToAppend(const Text& name) override {
        constexpr ACCESS_MASK kAppend = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES;
        auto file = win::OpenRelative(file_.get(), name, kAppend, FILE_SHARE_READ);
        // Made only where no name is: never through a link put there meanwhile.
        if (!file && file.error().Code() == ERROR_FILE_NOT_FOUND) {
            file =
                win::CreateRelative(file_.get(), name, win::Kind::File, kAppend, FILE_SHARE_READ);
        }
        if (!file) return std::move(file).error();
        return Adopt(*std::move(file));
    }

    base::Result<std::uint32_t> Names() override {
        FILE_STANDARD_INFO info{};
        if (!::GetFileInformationByHandleEx(file_.get(), FileStandardInfo, &info, sizeof info)) {
            return win::LastError();
        }
        return std::uint32_t{info.NumberOfLinks};
    }

    base::Status Append(const Text& text) override {
        const int length = static_cast<int>(text.size());
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, win::W(text), length, nullptr, 0,
                                               nullptr, nullptr);
        std::vector<char> bytes(static_cast<std::size_t>(size));
        if (size == 0 || ::WideCharToMultiByte(CP_UTF8, 0, win::W(text), length, bytes.data(),
                                               size, nullptr, nullptr) != size) {
            return win::LastError();
        }
        DWORD written = 0;
        if (!::WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(size), &written, nullptr)) {
            return win::LastError();
        }
        if (written != static_cast<DWORD>(size)) return base::Error::System(ERROR_WRITE_FAULT);
        return {};
    }

private:
    // Calls take(entry) for every entry of the folder, until it gives false.
    template <typename Take>
    base::Status ForEachEntry(Take take) {
        std::vector<std::uint64_t> buffer(64 * 1024 / sizeof(std::uint64_t));
        const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
        for (auto kind = FileIdBothDirectoryRestartInfo;; kind = FileIdBothDirectoryInfo) {
            if (!::GetFileInformationByHandleEx(file_.get(), kind, buffer.data(), size)) {
                if (::GetLastError() == ERROR_NO_MORE_FILES) return {};
                return win::LastError();
            }
            const auto* at = reinterpret_cast<const BYTE*>(buffer.data());
            for (;;) {
                const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
                if (!take(*entry)) return {};
                if (entry->NextEntryOffset == 0) break;
                at += entry->NextEntryOffset;
            }
        }
    }

    // The disposition every version has; a read-only attribute must go first,
    // and comes back at once: the file's other names (hard links) keep it,
    // and the deletion pending goes past it.
    bool DeleteOnClose() {
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &basic, sizeof basic)) {
            return false;
        }
        const DWORD attributes = basic.FileAttributes;
        const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly && !SetAttributes(attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return false;
        FILE_DISPOSITION_INFO disposition{TRUE};  // its one member, delete
        const bool pending =
            ::SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition,
                                         sizeof disposition) != FALSE;
        const DWORD error = ::GetLastError();
        if (readOnly) SetAttributes(attributes);
        ::SetLastError(error);
        return pending;
    }

    base::Result<FILE_ATTRIBUTE_TAG_INFO> Tag() {
        FILE_ATTRIBUTE_TAG_INFO info{};
        if (!::GetFileInformationByHandleEx(file_.get(), FileAttributeTagInfo, &info,
                                            sizeof info)) {
            return win::LastError();
        }
        return info;
    }

    bool SetAttributes(DWORD attributes) {
        FILE_BASIC_INFO basic{};  // times of zero stay as they are
        // No attribute at all reads as "unchanged": normal says none.
        basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
        return ::SetFileInformationByHandle(file_.get(), FileBasicInfo, &basic, sizeof basic) !=
               FALSE;
    }

    win::UniqueFile file_;
    DWORD refused_;
    inline static Win32OpenedFile* first_ = nullptr;
    Win32OpenedFile* previous_ = nullptr;
    Win32OpenedFile* next_;
};

}  // namespace

base::Result<Text> Win32FileSystem::FullPath(const Text& path) {
    if (path.empty()) return base::Error::System(ERROR_INVALID_NAME);
    auto full = win::ReadSized([&path](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(win::W(path), size, buffer, nullptr);
    });
    if (!full) return win::LastError();
    while (full->size() > 3 && full->back() == u'\\') full->pop_back();
    return *std::move(full);
}

uninstall::Opened Win32FileSystem::Open(const Text& path, uninstall::OpenFor purpose) {
    const Text name = Extended(path);
    const auto open = [&name](DWORD access) {
        return win::UniqueFile(
            ::CreateFileW(win::W(name), access, win::kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    };
    auto file = open(AccessFor(purpose));
    const DWORD refused = file || purpose != uninstall::OpenFor::Removal ? 0 : ::GetLastError();
    const DWORD fallback = FallbackAccess(refused);
    if (!fallback) return Adopt(std::move(file));
    file = open(fallback);
    if (!file) return win::LastError();
    return std::unique_ptr<uninstall::OpenedFile>(
        std::make_unique<Win32OpenedFile>(std::move(file), refused));
}

uninstall::Opened Win32FileSystem::OpenFollowingLinks(const Text& path) {
    return Adopt(win::UniqueFile(::CreateFileW(win::W(Extended(path)), FILE_READ_ATTRIBUTES,
                                               win::kShareAll, nullptr, OPEN_EXISTING,
                                               FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
}

bool Win32FileSystem::SameName(const Text& a, const Text& b) { return SameOrdinal(a, b); }

HANDLE HandleOf(uninstall::OpenedFile& file) { return Win32OpenedFile::HandleOf(file); }

uninstall::Opened Adopt(win::UniqueFile file) {
    if (!file) return win::LastError();
    return std::unique_ptr<uninstall::OpenedFile>(
        std::make_unique<Win32OpenedFile>(std::move(file)));
}

}  // namespace adapters
