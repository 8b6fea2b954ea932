#include "win32/WineSide.h"

#include "win/SizedText.h"
#include "win/SystemLibrary.h"
#include "win/Win.h"

namespace win32 {
namespace {

using WineVersion = const char*(__cdecl*)();
// The Unix path of a DOS one, allocated from the process heap; null when none.
using UnixFileName = char*(__cdecl*)(const wchar_t*);

class Wine final : public uninstall::WineSide {
public:
    explicit Wine(UnixFileName unixFileName) : unixFileName_(unixFileName) {}

    std::optional<Text> Variable(const Text& name) override {
        return win::ReadSized([&name](wchar_t* buffer, DWORD size) {
            return ::GetEnvironmentVariableW(win::W(name), buffer, size);
        });
    }

    std::optional<Text> UnixPathOfDrive(char16_t letter) override {
        if (!unixFileName_) return std::nullopt;
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        char* path = unixFileName_(root);
        if (!path) return std::nullopt;
        std::optional<Text> text;
        const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
        if (length > 0) {
            Text wide(static_cast<std::size_t>(length), u'\0');
            ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, win::W(wide), length);
            wide.pop_back();  // its null
            text = std::move(wide);
        }
        ::HeapFree(::GetProcessHeap(), 0, path);
        return text;
    }

private:
    UnixFileName unixFileName_;
};

}  // namespace

std::unique_ptr<uninstall::WineSide> OpenWineSide() {
    if (!win::LoadedFunction<WineVersion>(L"ntdll.dll", "wine_get_version")) return nullptr;
    return std::make_unique<Wine>(
        win::LoadedFunction<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name"));
}

}  // namespace win32
