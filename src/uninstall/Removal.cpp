#include "uninstall/Removal.h"

#include "uninstall/PathGuard.h"

namespace uninstall {

DeleteResult DeleteFile(FileSystem& files, const Text& path) {
    if (files.Delete(path)) return {true, 0};
    const std::uint32_t error = files.LastError();
    const auto attributes = files.Attributes(path);
    const std::uint32_t link = kAttributeReparsePoint | kAttributeDirectory;
    if (attributes && (*attributes & link) == link) {
        if (files.RemoveDir(path)) return {true, 0};
        return {false, files.LastError()};
    }
    files.SetLastError(error);
    return {false, error};
}

bool CannotPass(const Text& path, const DeleteResult& result) {
    if (result.deleted) return false;
    if (path.empty()) return true;
    return result.error == kErrorFileNotFound || result.error == kErrorPathNotFound ||
           result.error == kErrorInvalidName;
}

void RemovalActions::FinalCleanup(WindowHandle owner, const Text& installFolder) {
    if (const auto roaming = shell_.Folder(KnownFolder::RoamingAppData)) {
        StartFolderRemoval(owner, *roaming + kGameDataFolder);
    }
    StartFolderRemoval(owner, installFolder);
    if (const auto desktop = shell_.Folder(KnownFolder::Desktop)) {
        DeleteFile(files_, *desktop + kDesktopShortcut);
    }
}

void RemovalActions::StartFolderRemoval(WindowHandle, const Text& folder) {
    if (!IsUsableFolderPath(folder) || !IsAbsolutePath(folder)) return;
    const auto full = shell_.FullPath(folder);
    if (!full || !IsUsableFolderPath(*full)) return;
    if (!IsSafeToRemove(*full, shell_.ProtectedFolders())) return;
    const Text system = shell_.SystemDirectory();
    if (system.empty()) return;
    // The running image would keep its folder; a copy removes it after the exit.
    if (HoldsOwnImage(*full) && afterExit_->HandOver(*full)) return;
    // The system's own command processor, by its full path; /d skips AutoRun,
    // /v:off keeps "!" literal.
    shell_.Start({system + u"\\cmd.exe", u"/d /v:off /c rd \"" + *full + u"\" /s /q", system,
                  kShowMinNoActive});
}

bool RemovalActions::HoldsOwnImage(const Text& folder) {
    if (!afterExit_) return false;
    const auto image = afterExit_->OwnImage();
    return image && LiesInside(*afterExit_, *image, folder);
}

void RemovalActions::OpenCommunityPage(WindowHandle owner) {
    if (!shell_.Elevated()) {
        shell_.Execute({owner, u"open", kCommunityAddress, Text(), Text(), kShowDefault});
        return;
    }
    // Never with our token: the browser would run as the administrator.
    if (shell_.OpenOnDesktop(kCommunityAddress)) return;
    // The desktop shell's own program hands the address to the running desktop.
    const Text windows = shell_.WindowsDirectory();
    const Text system = shell_.SystemDirectory();
    if (windows.empty() || system.empty()) return;
    shell_.Start(
        {windows + u"\\explorer.exe", u'"' + kCommunityAddress + u'"', system, kShowDefault});
}

}  // namespace uninstall
