#include "Support.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace wintest {
namespace {

[[noreturn]] void Fatal(const std::string& what) {
    std::fprintf(stderr, "\nwintest: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

[[noreturn]] void Refuse(const std::string& why) {
    Fatal("refusing to run outside a sealed prefix: " + why);
}

bool IsRealDirectory(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(win::W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Wine's own export: the Unix path of a Windows path, from the process heap.
std::optional<std::string> UnixPathOf(const Text& path) {
    using Fn = char*(__cdecl*)(const wchar_t*);
    const FARPROC proc =
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name");
    if (!proc) return std::nullopt;
    const auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
    char* unix = fn(win::W(path));
    if (!unix) return std::nullopt;
    std::string result(unix);
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return result;
}

// The file index and final path of what path opens, links followed.
std::optional<std::pair<std::uint64_t, Text>> WhatOpens(const Text& path) {
    const win::UniqueFile file(::CreateFileW(
        win::W(path), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    Text final(32768, u'\0');
    final.resize(::GetFinalPathNameByHandleW(file.get(), win::W(final),
                                             static_cast<DWORD>(final.size()), 0));
    return std::pair{(std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow, final};
}

// Each drive the runner mapped reaches the folder of the prefix it names.
void RequireDrivesInPrefix(const Text& prefix) {
    DWORD expected = 1u << 2;
    for (const auto& [letter, dir] : MappedDrives()) {
        if (letter < u'D' || letter > u'Y')
            Refuse("the runner may not map " + Utf8(Text(1, letter)));
        if (dir.empty() || dir[0] == u'/' || (u'/' + dir + u'/').find(u"/../") != Text::npos) {
            Refuse("the runner mapped a drive to " + Utf8(dir) + ", outside the prefix");
        }
        expected |= 1u << (letter - u'A');
        Text inside = u"\\\\?\\unix" + prefix + u'/' + dir;
        for (char16_t& c : inside) {
            if (c == u'/') c = u'\\';
        }
        const auto drive = WhatOpens(Text(1, letter) + u":\\");
        if (!drive || drive != WhatOpens(inside)) {
            Refuse(Utf8(Text(1, letter)) + ": is not the prefix's folder " + Utf8(dir));
        }
    }
    const DWORD drives = ::GetLogicalDrives();
    if (drives != expected) {
        char mask[16];
        std::snprintf(mask, sizeof mask, "%#lx", static_cast<unsigned long>(drives));
        Refuse(std::string("drives other than C: and the runner's are mapped (mask ") + mask + ")");
    }
}

}  // namespace

Text Lower(Text text) {
    if (!text.empty()) ::CharLowerBuffW(win::W(text), static_cast<DWORD>(text.size()));
    return text;
}

std::vector<std::pair<char16_t, Text>> MappedDrives() {
    std::vector<std::pair<char16_t, Text>> drives;
    const Text list = EnvironmentVariable(u"TSU_WINE_DRIVES");
    for (std::size_t start = 0; start < list.size();) {
        std::size_t end = list.find(u' ', start);
        if (end == Text::npos) end = list.size();
        const Text entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        if (entry.size() < 4 || entry[1] != u':' || entry[2] != u'=') {
            Fatal("TSU_WINE_DRIVES holds " + Utf8(entry) + ", not LETTER:=DIR");
        }
        const char16_t letter = entry[0] >= u'a' && entry[0] <= u'z'
                                    ? static_cast<char16_t>(entry[0] - u'a' + u'A')
                                    : entry[0];
        drives.emplace_back(letter, entry.substr(3));
    }
    return drives;
}

void RequireSealedPrefix() {
    const std::string prefix = Utf8(EnvironmentVariable(u"TSU_PREFIX"));
    if (prefix.empty()) Refuse("TSU_PREFIX is not set: not started by cmake/wine-run.sh");
    RequireDrivesInPrefix(EnvironmentVariable(u"TSU_PREFIX"));
    const auto drive = UnixPathOf(u"C:\\");
    if (!drive) Refuse("not running under Wine");
    if (drive->compare(0, prefix.size() + 1, prefix + "/") != 0) {
        Refuse("C: is " + *drive + ", outside the test prefix " + prefix);
    }
    const Text profile = EnvironmentVariable(u"USERPROFILE");
    for (const Text& folder :
         {profile, profile + u"\\Desktop", profile + u"\\Documents", profile + u"\\Downloads"}) {
        if (!IsRealDirectory(folder)) Refuse(Utf8(folder) + " is not a real directory");
    }
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool Exists(const Text& path) {
    return ::GetFileAttributesW(win::W(path)) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(win::W(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeFolders(const Text& path) {
    for (std::size_t at = path.find(u'\\', 3); at != Text::npos; at = path.find(u'\\', at + 1)) {
        ::CreateDirectoryW(win::W(path.substr(0, at)), nullptr);
    }
    ::CreateDirectoryW(win::W(path), nullptr);
}

void WriteTextFile(const Text& path, const std::string& content) {
    const win::UniqueFile file(::CreateFileW(win::W(path), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) Fatal("cannot write " + Utf8(path));
    DWORD written = 0;
    ::WriteFile(file.get(), content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
}

std::optional<std::string> ReadTextFile(const Text& path) {
    const win::UniqueFile file(::CreateFileW(win::W(path), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) {
        content.append(buffer, read);
    }
    return content;
}

void RemoveTree(const Text& path) {
    const DWORD attributes = ::GetFileAttributesW(win::W(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesW(win::W(path), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(win::W(path));
        return;
    }
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW(win::W(path + u"\\*"), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const Text name = win::FromW(found.cFileName);
                if (name != u"." && name != u"..") RemoveTree(path + u'\\' + name);
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
    }
    ::RemoveDirectoryW(win::W(path));
}

Text ModulePath() {
    Text path(MAX_PATH, u'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, win::W(path), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

Text StandInLauncher() {
    const Text module = ModulePath();
    return module.substr(0, module.rfind(u'\\') + 1) + u"tsu-launcher.exe";
}

Text CurrentDirectory() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    Text path(size, u'\0');
    path.resize(::GetCurrentDirectoryW(size, win::W(path)));
    return path;
}

Text EnvironmentVariable(const Text& name) {
    const DWORD size = ::GetEnvironmentVariableW(win::W(name), nullptr, 0);
    if (size == 0) return Text();
    Text value(size, u'\0');
    value.resize(::GetEnvironmentVariableW(win::W(name), win::W(value), size));
    return value;
}

UniqueWinHandle StartProcess(const Text& program, const Text& commandLine) {
    Text line = commandLine;  // CreateProcessW may write into it
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(win::W(program), win::W(line), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &info)) {
        return UniqueWinHandle();
    }
    ::CloseHandle(info.hThread);
    return UniqueWinHandle(info.hProcess);
}

std::optional<DWORD> WaitForExit(HANDLE process, std::chrono::milliseconds timeout) {
    if (::WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process, &code);
    return code;
}

int CountProcesses(const Text& imageName) {
    const win::UniqueFile snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return -1;
    const Text wanted = Lower(imageName);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry)) {
        if (Lower(win::FromW(entry.szExeFile)) == wanted) ++count;
    }
    return count;
}

void ImportRegistryFile(const Text& regText) {
    ScratchFolder folder(u"reg");
    const Text file = folder / u"seed.reg";
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(regText.data()), regText.size() * sizeof(char16_t));
    WriteTextFile(file, bytes);

    Text system(MAX_PATH, u'\0');
    system.resize(::GetSystemDirectoryW(win::W(system), MAX_PATH));
    const Text reg = system + u"\\reg.exe";
    const UniqueWinHandle process = StartProcess(reg, u"reg.exe import \"" + file + u"\"");
    if (!process) Fatal("cannot start " + Utf8(reg));
    const auto code = WaitForExit(process.get());
    if (code != DWORD{0}) Fatal("reg.exe import did not succeed");
}

std::optional<RawValue> ReadRawValue(HKEY root, const Text& key, const Text& name) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, win::W(key), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    const win::UniqueKey owned(opened);
    RawValue value;
    DWORD size = 0;
    if (::RegQueryValueExW(opened, win::W(name), nullptr, &value.type, nullptr, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    if (::RegQueryValueExW(opened, win::W(name), nullptr, &value.type, value.data.data(), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.data.resize(size);
    return value;
}

bool KeyExists(HKEY root, const Text& key) {
    HKEY opened = nullptr;
    if (::RegOpenKeyExW(root, win::W(key), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    ::RegCloseKey(opened);
    return true;
}

void DeleteTree(HKEY root, const Text& key) {
    ::RegDeleteTreeW(root, win::W(key));  // leaves the key itself
    ::RegDeleteKeyW(root, win::W(key));
}

int OwnHandleCount() {
    // The system's handle table (SystemHandleInformation, class 16).
    struct Entry {
        USHORT process;
        USHORT creatorBackTrace;
        UCHAR type;
        UCHAR attributes;
        USHORT handle;
        PVOID object;
        ULONG access;
    };
    using Fn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const FARPROC proc =
        ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation");
    if (!proc) return -1;
    const auto query = reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
    std::vector<BYTE> buffer(1 << 16);
    for (;;) {
        ULONG needed = 0;
        const LONG status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == LONG(0xC0000004)) {  // STATUS_INFO_LENGTH_MISMATCH
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed));
            continue;
        }
        if (status != 0) return -1;
        break;
    }
    // A count, then the entries, aligned for their pointer member.
    ULONG total = 0;
    std::memcpy(&total, buffer.data(), sizeof total);
    const std::size_t first = alignof(Entry) > sizeof total ? alignof(Entry) : sizeof total;
    if (first + std::size_t{total} * sizeof(Entry) > buffer.size()) return -1;
    const auto self = static_cast<USHORT>(::GetCurrentProcessId());
    int count = 0;
    for (ULONG i = 0; i < total; ++i) {
        Entry entry;
        std::memcpy(&entry, buffer.data() + first + i * sizeof(Entry), sizeof entry);
        if (entry.process == self) ++count;
    }
    return count;
}

ScratchFolder::ScratchFolder(const Text& name) {
    const Text module = ModulePath();
    path_ = module.substr(0, module.rfind(u'\\')) + u"\\scratch\\" + name;
    RemoveTree(path_);
    MakeFolders(path_);
}

ScratchFolder::~ScratchFolder() { RemoveTree(path_); }

}  // namespace wintest
