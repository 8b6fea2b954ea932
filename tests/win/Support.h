#pragma once

// Helpers of the Windows tests: the sandbox check, scratch folders, files,
// processes, registry seeding and bounded waiting.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Utf8.h"
#include "base/Text.h"
#include "win/Handles.h"
#include "win/Registry.h"
#include "win/Win.h"

namespace wintest {

using testkit::Utf8;
Text Lower(Text text);

// Ends the process at once unless it runs in a sealed test prefix: no drive
// but C: and those that the runner mapped to folders of the prefix (see
// MappedDrives), C: inside the prefix the runner made, and the user's
// folders real directories rather than links to the home folder outside.
void RequireSealedPrefix();

// The drives that cmake/wine-run.sh mapped to folders of the prefix
// (TSU_WINE_DRIVES="d:=DIR e:=DIR"): each upper-case letter with its folder,
// relative to the prefix.
std::vector<std::pair<char16_t, Text>> MappedDrives();

// Polls until done() holds or the timeout passes; returns done()'s last value.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(60));

bool Exists(const Text& path);
bool IsDirectory(const Text& path);
void MakeFolders(const Text& path);
void WriteTextFile(const Text& path, const std::string& content);
std::optional<std::string> ReadTextFile(const Text& path);
// Removes a tree the test made (read-only files included); links are removed
// as entries, never followed.
void RemoveTree(const Text& path);

Text ModulePath();
Text CurrentDirectory();
Text EnvironmentVariable(const Text& name);

using UniqueWinHandle = win::UniqueKernelHandle;

// Starts program with the given command line (which includes argv[0]).
UniqueWinHandle StartProcess(const Text& program, const Text& commandLine);
// The exit code, or nullopt when the process did not end in time.
std::optional<DWORD> WaitForExit(HANDLE process,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(120));

// How many processes of this image name run now (case-insensitive).
int CountProcesses(const Text& imageName);

// Imports a .reg text with the system's reg.exe, in a process of its own.
// The file is written as UTF-16LE with a byte-order mark, the form in which
// hex(1) data is stored as given.
void ImportRegistryFile(const Text& regText);

// The raw type and data of a registry value, read past any null character.
struct RawValue {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};
std::optional<RawValue> ReadRawValue(HKEY root, const Text& key, const Text& name);
bool KeyExists(HKEY root, const Text& key);
void DeleteTree(HKEY root, const Text& key);

// Handles this process holds, as the system's handle table lists them.
int OwnHandleCount();

// A throwaway folder below the test program's own folder, removed at the end.
class ScratchFolder {
public:
    explicit ScratchFolder(const Text& name);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const Text& Path() const { return path_; }
    Text operator/(const Text& relative) const { return path_ + u'\\' + relative; }

private:
    Text path_;
};

// The stand-in launcher (tests/support/launcher.cpp), which cmake/wine-run.sh
// copies beside the test program.
Text StandInLauncher();
// Command-line switch that makes a test program report what it was started
// with (Main.cpp):
//   --tsu-report FILE [HANDLE...]
inline constexpr char kReporterSwitch[] = "--tsu-report";
// Holds its own image as the program does, tries to rename it, and writes
// what happened to the file named after the switch.
inline constexpr char kImageHolderSwitch[] = "--tsu-hold-image";

}  // namespace wintest
