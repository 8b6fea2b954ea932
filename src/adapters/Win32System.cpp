#include "adapters/Win32System.h"

#include "adapters/DesktopShell.h"
#include "adapters/KnownFolderManager.h"
#include "adapters/Process.h"
#include "adapters/WineSide.h"
#include "win/Folders.h"
#include "win/Registry.h"
#include "win/Shell.h"
#include "win/Win.h"
// After the Windows headers.
#include <shlobj.h>

namespace adapters {

// The show states the removal actions restate from Windows.
static_assert(uninstall::kShowMinNoActive == SW_SHOWMINNOACTIVE);
static_assert(uninstall::kShowDefault == SW_SHOWDEFAULT);

namespace {

// Where 64-bit Windows records its own Program Files folders; a 32-bit
// process reads them through the 64-bit view.
constexpr char16_t kCurrentVersion[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr const char16_t* kSixtyFourBitFolders[] = {u"ProgramFilesDir", u"CommonFilesDir"};

const wchar_t* OrNull(const Text& text) { return text.empty() ? nullptr : win::W(text); }

}  // namespace

base::Result<Text> Win32Folders::Folder(uninstall::KnownFolder folder) {
    switch (folder) {
        case uninstall::KnownFolder::RoamingAppData:
            return win::KnownFolderPath(FOLDERID_RoamingAppData);
        case uninstall::KnownFolder::Desktop:
            return win::KnownFolderPath(FOLDERID_Desktop);
        case uninstall::KnownFolder::Profile:
            return win::KnownFolderPath(FOLDERID_Profile);
        case uninstall::KnownFolder::UserProfiles:
            return win::KnownFolderPath(FOLDERID_UserProfiles);
        case uninstall::KnownFolder::Windows:
            return win::KnownFolderPath(FOLDERID_Windows);
        case uninstall::KnownFolder::ProgramData:
            return win::KnownFolderPath(FOLDERID_ProgramData);
        case uninstall::KnownFolder::LocalAppData:
            return win::KnownFolderPath(FOLDERID_LocalAppData);
    }
    return base::Error::System(ERROR_INVALID_PARAMETER);
}

base::Result<uninstall::KnownFolderManager*> Win32Folders::KnownFolders() {
    manager_ = OpenKnownFolderManager();
    if (!manager_) return base::Error::Silent();
    return manager_.get();
}

std::vector<Text> Win32Folders::SixtyFourBitProgramFolders() {
    std::vector<Text> folders;
    // A 32-bit process on 64-bit Windows has neither as a known folder.
    if (!win::RunsUnderWow64()) return folders;
    for (const char16_t* name : kSixtyFourBitFolders) {
        if (auto folder = win::ReadMachineText(kCurrentVersion, name, KEY_WOW64_64KEY)) {
            folders.push_back(std::move(*folder));
        }
    }
    return folders;
}

base::Result<Text> Win32Folders::TemporaryFolder() { return win::TempFolder(); }

base::Result<Text> Win32Folders::SystemDirectory() { return win::SystemDirectory(); }

void Win32Processes::Start(const uninstall::ProcessRequest& request) {
    StartProcess({request.application, request.arguments, request.directory, request.show, {}});
}

bool Win32Processes::Elevated() { return win::TokenElevated(); }

base::Status Win32Desktop::OpenOnDesktop(const Text& address) {
    return OpenThroughDesktopShell(address);
}

void Win32Desktop::Execute(const uninstall::ShellRequest& request) {
    win::ExecuteThroughShell(reinterpret_cast<HWND>(request.owner), OrNull(request.verb),
                             win::W(request.program), OrNull(request.parameters),
                             OrNull(request.directory), request.show);
}

Win32System::Win32System() : wine(OpenWineSide()) {}

Win32System::~Win32System() = default;

uninstall::System Win32System::Get(uninstall::AfterExit* afterExit) {
    return {files, folders, processes, desktop, wine.get(), afterExit};
}

}  // namespace adapters
