#include "win32/Win32FileSystem.h"

#include "win/Handles.h"
#include "win/SizedText.h"
#include "win/Win.h"

namespace win32 {

// The values the removal actions restate from Windows.
static_assert(uninstall::kAttributeReadOnly == FILE_ATTRIBUTE_READONLY);
static_assert(uninstall::kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(uninstall::kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(IsReparseTagNameSurrogate(uninstall::kReparseTagNameSurrogate));
static_assert(uninstall::IsNameSurrogate(IO_REPARSE_TAG_MOUNT_POINT));
static_assert(uninstall::IsNameSurrogate(IO_REPARSE_TAG_SYMLINK));
static_assert(!uninstall::IsNameSurrogate(IO_REPARSE_TAG_DEDUP));
static_assert(uninstall::kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(uninstall::kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(uninstall::kErrorInvalidName == ERROR_INVALID_NAME);

namespace {

class Win32OpenedFile final : public uninstall::OpenedFile {
public:
    explicit Win32OpenedFile(HANDLE file) : file_(file) {}

    std::optional<std::uint32_t> Attributes() override {
        const auto info = Tag();
        return info ? std::optional<std::uint32_t>(info->FileAttributes) : std::nullopt;
    }

    std::optional<std::uint32_t> ReparseTag() override {
        const auto info = Tag();
        if (!info) return std::nullopt;
        return (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->ReparseTag : 0;
    }

    std::optional<Text> FinalPath() override {
        return win::ReadSized([this](wchar_t* buffer, DWORD size) {
            return ::GetFinalPathNameByHandleW(file_.get(), buffer, size,
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        });
    }

    bool Delete() override {
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandleEx(file_.get(), FileBasicInfo, &basic, sizeof basic)) {
            return false;
        }
        const DWORD attributes = basic.FileAttributes;
        const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
        if (readOnly && !SetAttributes(attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return false;
        FILE_DISPOSITION_INFO disposition{TRUE};  // its one member, delete
        if (::SetFileInformationByHandle(file_.get(), FileDispositionInfo, &disposition,
                                         sizeof disposition)) {
            return true;
        }
        const DWORD error = ::GetLastError();
        if (readOnly) SetAttributes(attributes);
        ::SetLastError(error);
        return false;
    }

private:
    std::optional<FILE_ATTRIBUTE_TAG_INFO> Tag() {
        FILE_ATTRIBUTE_TAG_INFO info{};
        if (!::GetFileInformationByHandleEx(file_.get(), FileAttributeTagInfo, &info,
                                            sizeof info)) {
            return std::nullopt;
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

    win::UniqueKernelHandle file_;
};

}  // namespace

std::optional<Text> Win32FileSystem::FullPath(const Text& path) {
    if (path.empty()) return std::nullopt;
    auto full = win::ReadSized([&path](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(win::W(path), size, buffer, nullptr);
    });
    while (full && full->size() > 3 && full->back() == u'\\') full->pop_back();
    return full;
}

std::unique_ptr<uninstall::OpenedFile> Win32FileSystem::Open(const Text& path,
                                                             uninstall::OpenFor purpose) {
    const DWORD access = purpose == uninstall::OpenFor::Deletion
                             ? DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES
                             : FILE_READ_ATTRIBUTES;
    const HANDLE file = ::CreateFileW(
        win::W(path), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32OpenedFile>(file);
}

std::unique_ptr<uninstall::OpenedFile> Win32FileSystem::OpenFollowingLinks(const Text& path) {
    const HANDLE file = ::CreateFileW(win::W(path), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32OpenedFile>(file);
}

std::uint32_t Win32FileSystem::LastError() { return ::GetLastError(); }

bool Win32FileSystem::SameName(const Text& a, const Text& b) {
    return ::CompareStringOrdinal(win::W(a), static_cast<int>(a.size()), win::W(b),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace win32
