#include "adapters/WineSide.h"

#include <cstdint>
#include <vector>

#include "win/Handles.h"
#include "win/SizedText.h"
#include "win/SystemLibrary.h"
#include "win/Win.h"

namespace adapters {
namespace {

using WineVersion = const char*(__cdecl*)();
// The Unix path of a DOS one, allocated from the process heap; null when none.
using UnixFileName = char*(__cdecl*)(const wchar_t*);

// Wine's mount manager tells a drive's link as its dosdevices folder has it
// (a Wine extension): the request gives the letter, the reply this header
// and then its texts, the link's in UTF-8 at mountPointOffset.
constexpr DWORD kQueryUnixDrive = 0x6D4084;
#pragma pack(push, 1)
struct UnixDrive {
    ULONG size;  // of the whole reply, the texts included
    ULONG type;
    ULONG fileSystemType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};
#pragma pack(pop)
static_assert(sizeof(UnixDrive) == 32);

std::optional<Text> FromUtf8(const char* text, int length) {
    const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (wide <= 0) return std::nullopt;
    Text converted(static_cast<std::size_t>(wide), u'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, win::W(converted), wide);
    return converted;
}

class Wine final : public uninstall::WineSide {
public:
    explicit Wine(UnixFileName unixFileName) : unixFileName_(unixFileName) {}

    // A variable set to the empty text reads as no characters without an
    // error; a missing one fails with ERROR_ENVVAR_NOT_FOUND.
    std::optional<Text> Variable(const Text& name) override {
        ::SetLastError(ERROR_SUCCESS);
        auto value = win::ReadSized([&name](wchar_t* buffer, DWORD size) {
            return ::GetEnvironmentVariableW(win::W(name), buffer, size);
        });
        if (value) return *std::move(value);
        if (value.error().Code() == ERROR_SUCCESS) return Text();
        return std::nullopt;
    }

    std::optional<Text> UnixPathOfDrive(char16_t letter) override {
        if (!unixFileName_) return std::nullopt;
        const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', L'\0'};
        char* path = unixFileName_(root);
        if (!path) return std::nullopt;
        auto text = FromUtf8(path, -1);
        if (text) text->pop_back();  // its null
        ::HeapFree(::GetProcessHeap(), 0, path);
        return text;
    }

    std::optional<Text> DriveLink(char16_t letter) override {
        if (!manager_) {
            manager_ = win::UniqueFile(::CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                     OPEN_EXISTING, 0, nullptr));
            if (!manager_) return std::nullopt;
        }
        UnixDrive request{};
        request.letter = static_cast<WCHAR>(letter);
        std::vector<std::uint64_t> reply(sizeof(UnixDrive) / sizeof(std::uint64_t) + 64);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const DWORD size = static_cast<DWORD>(reply.size() * sizeof(std::uint64_t));
            DWORD returned = 0;
            if (::DeviceIoControl(manager_.get(), kQueryUnixDrive, &request, sizeof request,
                                  reply.data(), size, &returned, nullptr)) {
                return LinkOf(reinterpret_cast<const char*>(reply.data()), size);
            }
            // Too small: the header says how much the reply needs.
            const ULONG needed = reinterpret_cast<const UnixDrive*>(reply.data())->size;
            if (::GetLastError() != ERROR_MORE_DATA || needed <= size) return std::nullopt;
            reply.resize(needed / sizeof(std::uint64_t) + 1);
        }
        return std::nullopt;
    }

private:
    static std::optional<Text> LinkOf(const char* reply, DWORD capacity) {
        const auto* drive = reinterpret_cast<const UnixDrive*>(reply);
        const DWORD size = drive->size < capacity ? drive->size : capacity;
        const DWORD at = drive->mountPointOffset;
        if (at < sizeof(UnixDrive) || at >= size) return std::nullopt;
        DWORD end = at;
        while (end < size && reply[end] != '\0') ++end;
        if (end == size || end == at) return std::nullopt;
        return FromUtf8(reply + at, static_cast<int>(end - at));
    }

    UnixFileName unixFileName_;
    win::UniqueFile manager_;
};

}  // namespace

std::unique_ptr<uninstall::WineSide> OpenWineSide() {
    if (!win::LoadedFunction<WineVersion>(L"ntdll.dll", "wine_get_version")) return nullptr;
    return std::make_unique<Wine>(
        win::LoadedFunction<UnixFileName>(L"kernel32.dll", "wine_get_unix_file_name"));
}

}  // namespace adapters
