#include "win32/Win32Shell.h"

#include "win/Handles.h"
#include "win/Win.h"
#include "win32/DesktopShell.h"
#include "win32/Process.h"
// After the Windows headers.
#include <shellapi.h>
#include <shlobj.h>

namespace win32 {

// The show states the removal actions restate from Windows.
static_assert(uninstall::kShowMinNoActive == SW_SHOWMINNOACTIVE);
static_assert(uninstall::kShowDefault == SW_SHOWDEFAULT);

namespace {

std::optional<Text> KnownFolderPath(REFKNOWNFOLDERID id) {
    win::UniqueTaskText path;  // freed on failure too, as the call asks
    if (FAILED(::SHGetKnownFolderPath(id, 0, nullptr, path.put())) || !path) return std::nullopt;
    return win::FromW(path.get());
}

// Calls fill(buffer, size) until the text fits; fill returns the length
// written, or the size needed (with its null) when the buffer is too small,
// or 0 on failure.
template <typename Fill>
std::optional<Text> ReadSized(Fill fill) {
    DWORD size = MAX_PATH;
    for (;;) {
        Text buffer(size, u'\0');
        const DWORD length = fill(win::W(buffer), size);
        if (length == 0) return std::nullopt;
        if (length < size) {
            buffer.resize(length);
            return buffer;
        }
        size = length + 1;
    }
}

std::optional<Text> Environment(const wchar_t* name) {
    return ReadSized([name](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(name, buffer, size);
    });
}

std::optional<Text> TempFolder() {
    auto path = ReadSized([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
    if (path && path->size() > 3 && path->back() == u'\\') path->pop_back();
    return path;
}

const wchar_t* OrNull(const Text& text) { return text.empty() ? nullptr : win::W(text); }

}  // namespace

std::optional<Text> Win32Shell::Folder(uninstall::KnownFolder folder) {
    switch (folder) {
        case uninstall::KnownFolder::RoamingAppData:
            return KnownFolderPath(FOLDERID_RoamingAppData);
        case uninstall::KnownFolder::Desktop:
            return KnownFolderPath(FOLDERID_Desktop);
    }
    return std::nullopt;
}

std::optional<Text> Win32Shell::FullPath(const Text& path) {
    if (path.empty()) return std::nullopt;
    auto full = ReadSized([&path](wchar_t* buffer, DWORD size) {
        return ::GetFullPathNameW(win::W(path), size, buffer, nullptr);
    });
    while (full && full->size() > 3 && full->back() == u'\\') full->pop_back();
    return full;
}

std::vector<Text> Win32Shell::ProtectedFolders() {
    static const KNOWNFOLDERID* const kFolders[] = {
        &FOLDERID_Windows,        &FOLDERID_System,          &FOLDERID_SystemX86,
        &FOLDERID_ProgramFiles,   &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramData,
        &FOLDERID_Profile,        &FOLDERID_Desktop,         &FOLDERID_Documents,
        &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData,    &FOLDERID_Public,
    };
    std::vector<Text> folders;
    const auto add = [&](const std::optional<Text>& folder) {
        if (!folder) return;
        if (auto full = FullPath(*folder)) folders.push_back(std::move(*full));
    };
    for (const KNOWNFOLDERID* id : kFolders) add(KnownFolderPath(*id));
    // A 32-bit process sees the 64-bit Program Files only through this variable.
    add(Environment(L"ProgramW6432"));
    add(TempFolder());
    return folders;
}

Text Win32Shell::SystemDirectory() {
    const auto folder =
        ReadSized([](wchar_t* buffer, DWORD size) { return ::GetSystemDirectoryW(buffer, size); });
    return folder.value_or(Text());
}

Text Win32Shell::WindowsDirectory() {
    // The system's own, not a per-user one of a terminal session.
    const auto folder = ReadSized(
        [](wchar_t* buffer, DWORD size) { return ::GetSystemWindowsDirectoryW(buffer, size); });
    return folder.value_or(Text());
}

void Win32Shell::Start(const uninstall::ProcessRequest& request) {
    StartProcess({request.application, request.arguments, request.directory, request.show});
}

bool Win32Shell::Elevated() { return TokenElevated(); }

bool Win32Shell::OpenOnDesktop(const Text& address) { return OpenThroughDesktopShell(address); }

void Win32Shell::Execute(const uninstall::ShellRequest& request) {
    ::ShellExecuteW(reinterpret_cast<HWND>(request.owner), OrNull(request.verb),
                    win::W(request.program), OrNull(request.parameters), OrNull(request.directory),
                    request.show);
}

}  // namespace win32
