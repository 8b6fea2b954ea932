#include "adapters/OwnImage.h"

#include "uninstall/Resolution.h"
#include "win/Handles.h"
#include "win/NtFile.h"
#include "win/SizedText.h"
#include "win/SystemLibrary.h"

namespace adapters {
namespace {

win::UniqueFile& Held() {
    static win::UniqueFile held;
    return held;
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

// The name the system gives for the file mapped as this image: it follows
// the file, whatever was put under the module's path since.
base::Result<Text> MappedImageName() {
    using MappedNameFn = DWORD(WINAPI*)(HANDLE, LPVOID, LPWSTR, DWORD);
    static const auto mappedName =
        win::LoadedFunction<MappedNameFn>(L"kernel32.dll", "K32GetMappedFileNameW");
    if (!mappedName) return win::LastError();
    return win::ReadSized([](wchar_t* buffer, DWORD size) {
        const DWORD length =
            mappedName(::GetCurrentProcess(), ::GetModuleHandleW(nullptr), buffer, size);
        return length + 1 >= size ? size * 2 : length;  // a cut name fills the buffer
    });
}

}  // namespace

void HoldOwnImage() {
    const auto path = ModulePath();
    const auto mapped = MappedImageName();
    if (!path || !mapped) return;
    win::UniqueFile image(::CreateFileW(win::W(*path), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    const auto backing = win::OpenSystemPath(*mapped, FILE_READ_ATTRIBUTES);
    if (!image || !backing) return;
    const auto id = win::IdOf(image.get());
    const auto backed = win::IdOf(backing->get());
    if (id && backed && *id == *backed) Held() = std::move(image);
}

HANDLE HeldOwnImage() { return Held() ? Held().get() : nullptr; }

std::optional<Text> OwnImagePath() {
    const HANDLE image = HeldOwnImage();
    if (!image) return std::nullopt;
    const auto final = win::FinalPath(image);
    return final ? uninstall::DriveLetterForm(*final) : std::nullopt;
}

}  // namespace adapters
