#include "win32/Win32Shell.h"

#include "win/Folders.h"
#include "win/Handles.h"
#include "win/SizedText.h"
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

std::optional<Text> Environment(const wchar_t* name) {
    return win::ReadSized([name](wchar_t* buffer, DWORD size) {
        return ::GetEnvironmentVariableW(name, buffer, size);
    });
}

const wchar_t* OrNull(const Text& text) { return text.empty() ? nullptr : win::W(text); }

}  // namespace

std::optional<Text> Win32Shell::Folder(uninstall::KnownFolder folder) {
    switch (folder) {
        case uninstall::KnownFolder::RoamingAppData:
            return KnownFolderPath(FOLDERID_RoamingAppData);
        case uninstall::KnownFolder::Desktop:
            return KnownFolderPath(FOLDERID_Desktop);
        case uninstall::KnownFolder::Profile:
            return KnownFolderPath(FOLDERID_Profile);
        case uninstall::KnownFolder::UserProfiles:
            return KnownFolderPath(FOLDERID_UserProfiles);
        case uninstall::KnownFolder::Windows:
            return KnownFolderPath(FOLDERID_Windows);
        case uninstall::KnownFolder::ProgramData:
            return KnownFolderPath(FOLDERID_ProgramData);
    }
    return std::nullopt;
}

std::vector<Text> Win32Shell::ProtectedFolders() {
    static const KNOWNFOLDERID* const kFolders[] = {
        &FOLDERID_Windows,        &FOLDERID_System,          &FOLDERID_SystemX86,
        &FOLDERID_ProgramFiles,   &FOLDERID_ProgramFilesX86, &FOLDERID_ProgramData,
        &FOLDERID_Profile,        &FOLDERID_Desktop,         &FOLDERID_Documents,
        &FOLDERID_RoamingAppData, &FOLDERID_LocalAppData,    &FOLDERID_Public,
    };
    std::vector<Text> folders;
    const auto add = [&](std::optional<Text> folder) {
        if (folder) folders.push_back(std::move(*folder));
    };
    for (const KNOWNFOLDERID* id : kFolders) add(KnownFolderPath(*id));
    // A 32-bit process sees the 64-bit Program Files only through this variable.
    add(Environment(L"ProgramW6432"));
    add(win::TempFolder());
    return folders;
}

Text Win32Shell::SystemDirectory() { return win::SystemDirectory().value_or(Text()); }

void Win32Shell::Start(const uninstall::ProcessRequest& request) {
    StartProcess({request.application, request.arguments, request.directory, request.show, {}});
}

bool Win32Shell::Elevated() { return win::TokenElevated(); }

bool Win32Shell::OpenOnDesktop(const Text& address) { return OpenThroughDesktopShell(address); }

void Win32Shell::Execute(const uninstall::ShellRequest& request) {
    ::ShellExecuteW(reinterpret_cast<HWND>(request.owner), OrNull(request.verb),
                    win::W(request.program), OrNull(request.parameters), OrNull(request.directory),
                    request.show);
}

}  // namespace win32
