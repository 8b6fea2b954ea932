#pragma once

// The worlds that the contract tables run in: a port, a place of its own and
// the means to make what a row needs. The tables are one source; each test
// binary defines the factories below, the host's over the fakes
// (tests/unit/ContractWorld.cpp), the Windows build's over Win32 and real
// files and keys of a sealed Wine prefix (tests/win/ContractWorld.cpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/Registration.h"
#include "uninstall/ports/Files.h"
#include "uninstall/ports/Wine.h"

namespace contract {

// Values of Windows that only the tests ask for, restated (winnt.h, winerror.h).
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;

// Which system a world stands for. The fakes model Windows, as Microsoft
// documents it; the Win32 implementation runs under Wine.
enum class System { Windows, Wine };

// A row's outcome where Windows and Wine differ by a measured fact.
template <typename T>
struct Both {
    T windows;
    T wine;
};

template <typename T>
Both<T> Same(T outcome) {
    return {outcome, outcome};
}

// Why a world cannot make what was asked; empty when it made it.
using Unable = std::string;

// The system's error code of a failed result; 0 for a success.
template <typename T>
std::uint32_t CodeOf(const base::Result<T>& result) {
    return result ? 0 : result.error().Code();
}

class World {
public:
    virtual ~World() = default;
    virtual System Which() const = 0;

    template <typename T>
    T Expected(const Both<T>& outcome) const {
        return Which() == System::Windows ? outcome.windows : outcome.wine;
    }
};

// Files and folders of the world's own. Paths are full drive paths, taken
// as written at any length (a trailing dot stays).
class FileWorld : public World {
public:
    virtual uninstall::FileSystem& Files() = 0;
    // An empty folder, by its long and exactly cased path.
    virtual Text Scratch() const = 0;
    // What a relative path starts from.
    virtual Text CurrentDirectory() const = 0;

    // A folder, with the folders above it that are missing.
    virtual void MakeFolder(const Text& path) = 0;
    virtual void MakeFile(const Text& path, std::uint32_t attributes = 0) = 0;
    // A second name (a hard link) of the file at file.
    virtual Unable MakeHardLink(const Text& link, const Text& file) = 0;
    // A symbolic link to target, a folder's or a file's.
    virtual Unable MakeLink(const Text& link, const Text& target, bool folder) = 0;
    // Two folders at the roots of two file systems that give both the same
    // file index.
    virtual Unable TwinVolumes(Text& first, Text& second) = 0;

    // The path with its last name spelt by its 8.3 alias; the path itself
    // when the name has none.
    virtual Text ShortPath(const Text& path) = 0;
    // The attributes the system gives for the path (asked by name, not
    // through the port); nullopt when nothing is there.
    virtual std::optional<std::uint32_t> AttributesOf(const Text& path) = 0;
    // The bytes of a file, read by name while others may hold it; nullopt
    // when it cannot be read.
    virtual std::optional<std::string> ContentOf(const Text& path) = 0;
};

// A Wine machine whose drives lie in the world: D: at a stand-in home, E: at
// the home's Games folder, and HOME the stand-in home. The file system is
// the same as the FileWorld's.
class WineWorld : public FileWorld {
public:
    virtual uninstall::WineSide& Wine() = 0;
    // The stand-in home's Unix path, "/.../home".
    virtual Text HomeUnixPath() const = 0;
    // What the drive's link in the prefix's dosdevices folder says, as
    // the world wrote it (D: or E:).
    virtual Text LinkWritten(char16_t letter) const = 0;
    // Sets a variable of the environment that Wine() reads; nullopt unsets it.
    virtual void SetVariable(const Text& name, const std::optional<Text>& value) = 0;
};

// Keys of the world's own under HKEY_CURRENT_USER.
class RegistryWorld : public World {
public:
    // A new accessor, as one removal attempt has.
    virtual std::unique_ptr<uninstall::Registry> Accessor() = 0;
    // A key that is there and holds nothing; the rows' keys go below it.
    virtual Text Scratch() const = 0;

    // The key, with the keys above it that are missing.
    virtual void MakeKey(const Text& key) = 0;
    // Stores the value as it is, in a key made as needed.
    virtual void SetValue(const Text& key, const uninstall::StoredValue& value) = 0;
    // The value as stored; nullopt when the key or the value is missing.
    virtual std::optional<uninstall::StoredValue> ValueOf(const Text& key, const Text& name) = 0;
    // Whether the key is there; a link counts as itself.
    virtual bool KeyExists(const Text& key) = 0;
    // Makes link a registry link to target (a key that is there).
    virtual Unable MakeLink(const Text& link, const Text& target) = 0;
};

std::unique_ptr<FileWorld> MakeFileWorld();
// Null, with why, where this binary has no such machine.
std::unique_ptr<WineWorld> MakeWineWorld(Unable& why);
std::unique_ptr<RegistryWorld> MakeRegistryWorld();

}  // namespace contract
