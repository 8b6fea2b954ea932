#include "win32/Win32FileSystem.h"

#include "win/Win.h"

namespace win32 {

// The values the removal actions restate from Windows.
static_assert(uninstall::kAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY);
static_assert(uninstall::kAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT);
static_assert(uninstall::kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(uninstall::kErrorPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(uninstall::kErrorInvalidName == ERROR_INVALID_NAME);

bool Win32FileSystem::Delete(const Text& path) { return ::DeleteFileW(win::W(path)) != FALSE; }

std::uint32_t Win32FileSystem::LastError() { return ::GetLastError(); }

void Win32FileSystem::SetLastError(std::uint32_t code) { ::SetLastError(code); }

std::optional<std::uint32_t> Win32FileSystem::Attributes(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(win::W(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return attributes;
}

bool Win32FileSystem::RemoveDir(const Text& path) {
    return ::RemoveDirectoryW(win::W(path)) != FALSE;
}

}  // namespace win32
