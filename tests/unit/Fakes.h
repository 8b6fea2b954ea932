#pragma once

// Recording fakes of the window, the registry, the file system and the shell.
// Each fake writes what it is asked into one shared log, read where the order
// matters; the window also keeps what the user sees.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Utf8.h"
#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/AfterExit.h"
#include "uninstall/Registration.h"
#include "uninstall/Removal.h"
#include "uninstall/ports/Registry.h"
#include "uninstall/ports/System.h"
#include "uninstall/ports/Window.h"

namespace uninstall {

// Names a screen in the tests' messages.
void PrintTo(Screen screen, std::ostream* out);

}  // namespace uninstall

namespace fakes {

using testkit::Utf8;

using Log = std::vector<std::string>;

// What an open on a drive without its medium fails with (ERROR_NOT_READY).
inline constexpr std::uint32_t kErrorNotReady = 21;
// Values of Windows that only the fakes need, restated (winnt.h, winerror.h).
inline constexpr std::uint32_t kAttributeReadOnly = 0x1;
inline constexpr std::uint32_t kErrorInvalidName = 123;
inline constexpr std::uint32_t kErrorDirNotEmpty = 145;

const char* ScreenName(uninstall::Screen screen);

// The main window as the user sees it: the screen that is up and what has
// happened to it. Each operation also goes into the shared log.
class FakeWindow : public uninstall::WindowOps {
public:
    explicit FakeWindow(Log& log) : log_(log) {}

    void ShowScreen(uninstall::Screen shown) override;
    base::Status EnableTimer() override;
    void ShowMessage(const Text& message) override;
    void ShowError(const base::Error& error) override;
    void Close() override;
    uninstall::WindowHandle Handle() override { return kHandle; }

    static constexpr uninstall::WindowHandle kHandle = 0x1234;
    static constexpr std::size_t kMessageCap = 100;
    // Called while a message is up, as the user would act before dismissing it.
    std::function<void()> onMessage;
    bool timerFails = false;

    uninstall::Screen screen = uninstall::Screen::Welcome;  // as the form starts
    std::vector<Text> messages;
    std::vector<Text> errors;  // what the error display showed; none for the silent kind
    bool timerEnabled = false;
    bool closed = false;

private:
    Log& log_;
};

// A value as the real accessor sees it: a text, or one that fails to read.
struct Value {
    Text text;
    std::optional<Text> failure = std::nullopt;  // the message ReadString fails with
    // As stored, when it is not the text as REG_SZ with its terminating null:
    // ReadString then reads it as the real accessor does.
    std::optional<uninstall::StoredValue> stored = std::nullopt;
};

// The type of an expandable text value (REG_EXPAND_SZ), restated.
inline constexpr std::uint32_t kExpandableTextValue = 2;

// The value as the registry stores it.
uninstall::StoredValue Stored(const Text& name, const Value& value);

// The data of a text with its terminating null, as REG_SZ stores it.
std::vector<std::uint8_t> TextData(const Text& text);

// An in-memory hive of keys and their values.
struct Hive {
    std::map<Text, std::map<Text, Value>> keys;
    // Keys whose deletion the registry refuses, as for a key whose rights
    // deny it; a key above one keeps its sub-key and so stays too.
    std::set<Text> undeletable;
    // Keys that are registry links: opening one without creation fails, and
    // neither it nor a key below it can be created or written.
    std::set<Text> links;
    // Keys that can be made and opened but whose values cannot be written,
    // as for a key whose rights deny setting a value.
    std::set<Text> unwritable;
    bool Has(const Text& key) const { return keys.count(key) != 0; }
    // Makes the key and the keys above it that are missing.
    void Make(const Text& key);
};

// The hive's accessor: each key it opens logs its reads and writes and, when
// it is released, "close key".
class FakeRegistry : public uninstall::Registry {
public:
    FakeRegistry(Hive& hive, Log& log) : hive_(hive), log_(log) {}
    ~FakeRegistry() override;

    std::unique_ptr<uninstall::RegistryKey> OpenKey(const Text& key) override;
    base::Result<std::unique_ptr<uninstall::RegistryKey>> CreateKey(const Text& key) override;
    base::Status DeleteKey(const Text& key) override;

private:
    bool ThroughLink(const Text& key) const;

    Hive& hive_;
    Log& log_;
};

// Reparse tags as Windows documents them (winnt.h, IO_REPARSE_TAG_*).
inline constexpr std::uint32_t kTagMountPoint = 0xA0000003;  // a junction or a mount point
inline constexpr std::uint32_t kTagSymbolicLink = 0xA000000C;
inline constexpr std::uint32_t kTagCloud = 0x9000001A;         // a cloud-file placeholder
inline constexpr std::uint32_t kTagCloudFolder = 0x9000601A;   // IO_REPARSE_TAG_CLOUD_6
inline constexpr std::uint32_t kTagCompressed = 0x80000017;    // IO_REPARSE_TAG_WOF (compact /exe)
inline constexpr std::uint32_t kTagDeduplicated = 0x80000013;  // IO_REPARSE_TAG_DEDUP

// Each node's identity, which a handle keeps across renames.
std::uint64_t NextNodeId();

// One entry of the fake volumes, keyed by its full long path as stored; a
// handle names it by its id, so a rename moves it under the handle too.
struct Node {
    std::uint64_t id = NextNodeId();
    std::uint32_t attributes = 0x20;  // kAttributeDirectory for a folder
    Text shortName;                   // its 8.3 alias, when it has one
    std::optional<Text> target;       // a link (a name surrogate) to this path
    std::uint32_t reparseTag = 0;     // a reparse point of this tag
    bool held = false;                // a running process executes it
    // An open for deletion fails with this error: 5 without the right to
    // delete, 32 while another program holds it without delete sharing.
    std::uint32_t deletionError = 0;
    // Every open of it fails with this error, relative to its folder too.
    std::uint32_t openError = 0;
    // An open of it fails with this error, but a path through it is found: a
    // folder one may pass through but not read.
    std::uint32_t ownOpenError = 0;
    bool tagUnreadable = false;  // reading its reparse tag fails
    // A link the system does not report, as Wine's Unix links: no reparse
    // point, and opened by name, as itself or not, it is its target, whose
    // final path and entries its handle has, and whose name a deletion
    // through it takes.
    std::optional<Text> unixTarget;
    // What its handle gives as final path ("" for none: it cannot be read),
    // in place of its own.
    std::optional<Text> reportedPath;
    // The root of another file system (another disk mounted here): it and
    // everything below it have this volume in their identities.
    std::uint64_t fileSystem = 0;
    // Its index on its volume in place of one of its own, as another disk
    // may give a folder the index of one on this.
    std::uint64_t fileIndex = 0;
    // Its deletion waits for the handle that asked for it to close.
    bool deletePending = false;
    // An open of this folder to add a file to it fails with this error.
    std::uint32_t writeError = 0;
    // What has been appended to it (OpenedFile::Append).
    std::string content;
    // Handles open to append to it: none may delete it meanwhile.
    int appending = 0;
};

inline Node FolderNode(Text shortName = Text()) {
    Node node;
    node.attributes = uninstall::kAttributeDirectory;
    node.shortName = std::move(shortName);
    return node;
}

inline Node FileNode(std::uint32_t attributes = 0x20, bool held = false) {
    Node node;
    node.attributes = attributes;
    node.held = held;
    return node;
}

// A reparse point that is no link: a cloud placeholder, a compressed or a
// deduplicated file, a placeholder folder.
inline Node ReparseNode(std::uint32_t tag, bool folder = false) {
    Node node = folder ? FolderNode() : FileNode();
    node.reparseTag = tag;
    return node;
}

// File systems with links, reparse points, short names and final paths, on
// the drives C: and any other a path is added on: a path is looked up one
// component at a time, each by its long or its short name, ignoring case as
// the file system does (Unicode's simple case mapping), links in between
// followed as the system follows them; Open takes the last component as it
// is, never followed, and a "\\?\C:\..." path as written. A name longer
// than 255 characters is refused, and an entry whose deletion waits for its
// handle's close opens no more.
//
// Under Wine one Unix tree holds the drives: with unixRoot set ("Z:"), the
// nodes of that drive are the Unix side, "\\?\unix\..." names them, and
// mappedDrives maps more letters into it. A final path names an entry on the
// deepest drive that reaches it, and "\\?\unix\..." where none does.
class FakeFileSystem : public uninstall::FileSystem {
public:
    explicit FakeFileSystem(Log& log) : log_(log) {}

    base::Result<Text> FullPath(const Text& path) override;
    uninstall::Opened Open(const Text& path, uninstall::OpenFor purpose) override;
    uninstall::Opened OpenFollowingLinks(const Text& path) override;
    bool SameName(const Text& a, const Text& b) override;

    // Adds a file (or, with its attributes, a folder or link); the folders
    // above it, and its drive, are made as needed. The root "C:" always exists.
    void Add(const Text& path, Node node = {});
    void AddFolder(const Text& path) { Add(path, FolderNode()); }
    // A junction (or a folder's symbolic link) to a folder, or a symbolic link
    // to a file; tag names another kind (a mount point's target is a root, "D:\\").
    void AddLink(const Text& path, const Text& target, bool folder = true, std::uint32_t tag = 0);
    // A Unix link as Wine shows it: see Node::unixTarget.
    void AddUnixLink(const Text& path, const Text& target);
    // A second name (a hard link) of the file at existing: the same identity
    // and attributes, which no call of the fake changes.
    void AddHardLink(const Text& path, const Text& existing);
    bool Has(const Text& path) const { return nodes.count(Key(path)) != 0; }
    // Moves an entry and everything below it, as another process's rename
    // does: handles open on them follow.
    void Rename(const Text& from, const Text& to);
    // The paths below folder (not folder itself), as they are now.
    std::vector<Text> Below(const Text& folder) const;
    // Where a path of a mapped drive is kept: "D:\\x" as "Z:\\home\\x".
    Text Key(const Text& path) const;

    std::map<Text, Node> nodes;
    std::set<Text> drives{u"C:"};
    // Called with each path just before it is opened, by path or relative
    // to a folder's handle: a test changes the volume there, as another
    // process could between two steps.
    std::function<void(const Text&)> onOpen;
    // Called with each entry just after its deletion was asked for, before
    // its handle closes.
    std::function<void(const Text&)> onDelete;
    Text currentDirectory = u"C:\\windows\\system32";
    // The purpose of every open by path, in order.
    std::vector<uninstall::OpenFor> purposes;
    // Every folder whose entries were listed, as it was then, in order.
    std::vector<Text> listed;
    // Drives whose root is a folder of another ("Y:" as "Z:\\home"), as Wine
    // maps two drives into one Unix tree.
    std::map<Text, Text> mappedDrives;
    // The drive whose nodes are the Unix side ("Z:"); empty: none.
    Text unixRoot;
    // Drives kept without a letter: the Unix root where no Z: maps it.
    std::set<Text> hiddenDrives;
    // Drives whose every open fails as a drive without its medium does.
    std::set<char16_t> notReady;

private:
    friend class FakeOpenedFile;
    // The long path the system reaches; nullopt with lastError set. With
    // followLast, a link as the last component is followed too.
    std::optional<Text> Find(const Text& path, int depth = 0, bool followLast = false);
    // A handle of the node at key (or a drive's root).
    uninstall::Opened Opening(const Text& key, uninstall::OpenFor purpose);
    // Where the node with this id is now; nullopt once it is gone.
    std::optional<Text> PathOf(std::uint64_t id) const;
    // The final path of the node at key (or a drive's root).
    Text NameOf(const Text& key) const;
    // The file system that holds the node at key.
    std::uint64_t VolumeOf(const Text& key) const;

    Log& log_;
    std::uint32_t lastError = 0;  // of the last Find that failed
};

// A volume as a machine has it, matching FakeShell's folders: the system's
// folders, two profiles and the special ones, Program Files with short names,
// the launcher installed in C:\Games\Tessarine, its game data and shortcut.
void AddMachine(FakeFileSystem& files);

// The known-folder manager: its list, in order, each folder with its
// category and its path, if any.
class FakeKnownFolderManager : public uninstall::KnownFolderManager {
public:
    struct Folder {
        std::optional<uninstall::FolderCategory> category;  // nullopt: cannot be read
        std::optional<Text> path;
        std::optional<Text> defined = std::nullopt;  // where its definition puts it
    };

    base::Result<std::size_t> Count() override {
        if (!listed) return base::Error::System(uninstall::kErrorAccessDenied);
        return folders.size();
    }
    base::Result<uninstall::FolderCategory> Category(std::size_t index) override {
        const auto& category = folders.at(index).category;
        if (!category) return base::Error::System(uninstall::kErrorAccessDenied);
        return *category;
    }
    std::optional<Text> Path(std::size_t index) override { return folders.at(index).path; }
    std::optional<Text> DefinedPath(std::size_t index) override {
        return folders.at(index).defined;
    }

    std::vector<Folder> folders;
    bool listed = true;  // false: the list cannot be read
};

// The manager's list as a machine has it, matching AddMachine: the system's
// and the user's folders, and virtual ones.
std::vector<FakeKnownFolderManager::Folder> MachineKnownFolders();

// The list of a Windows 10/11 machine as a 32-bit process sees it, for the
// user root: a hundred folders, the virtual ones among them (one with a path,
// as Wine gives its printers folder).
std::vector<FakeKnownFolderManager::Folder> HundredKnownFolders();

// Wine's word on the Unix side: its environment, its drives' Unix paths and
// their links.
class FakeWineSide : public uninstall::WineSide {
public:
    std::optional<Text> Variable(const Text& name) override { return Find(variables, name); }
    std::optional<Text> UnixPathOfDrive(char16_t letter) override { return Find(drives, letter); }
    std::optional<Text> DriveLink(char16_t letter) override { return Find(links, letter); }

    std::map<Text, Text> variables;
    std::map<char16_t, Text> drives;
    std::map<char16_t, Text> links;

private:
    template <typename Key>
    static std::optional<Text> Find(const std::map<Key, Text>& map, const Key& key) {
        const auto found = map.find(key);
        return found == map.end() ? std::nullopt : std::optional<Text>(found->second);
    }
};

// A player's Wine machine on the fakes: the Unix root kept as Z:, the prefix
// at prefix (a Unix path), C: its drive_c, and each drive mapped by a link in
// its dosdevices folder.
struct WineMachine {
    FakeFileSystem& files;
    FakeWineSide& wine;
    Text prefix;

    // Starts the machine: the Unix root, the prefix's drive and dosdevices.
    void Start(bool rootAsZ = true);
    // Maps letter to the Unix folder unixPath (made when missing), its link
    // written as link, or as the absolute path when link is empty.
    void Map(char16_t letter, const Text& unixPath, const Text& link = Text());
    // The node key of a Unix path: "/srv/p" as "Z:\\srv\\p".
    Text Unix(const Text& unixPath) const;
    // HOME at the Unix folder unixPath: WINEHOMEDIR becomes its name on the
    // deepest drive that maps it ("\\??\\D:\\"), or its Unix name, as Wine
    // sets it.
    void SetHome(const Text& unixPath);
};

// The shell's folders, processes and desktop, and Wine's side when it is set.
class FakeShell : public uninstall::Folders,
                  public uninstall::Processes,
                  public uninstall::DesktopShell {
public:
    // underWine: with Wine's side, empty until a test fills it.
    explicit FakeShell(Log& log, bool underWine = false) : log_(log) {
        knownFolders.folders = MachineKnownFolders();
        if (underWine) wine.emplace();
    }

    // The system of a run over files and this shell.
    uninstall::System Of(FakeFileSystem& files, uninstall::AfterExit* afterExit = nullptr) {
        return {files, *this, *this, *this, wine ? &*wine : nullptr, afterExit};
    }
    std::optional<FakeWineSide> wine;  // none: Windows

    base::Result<Text> Folder(uninstall::KnownFolder folder) override;
    base::Result<uninstall::KnownFolderManager*> KnownFolders() override {
        ++protectedAsked;
        return &knownFolders;
    }
    std::vector<Text> SixtyFourBitProgramFolders() override { return sixtyFourBitProgramFolders; }
    base::Result<Text> TemporaryFolder() override {
        if (temporaryFolder.empty()) return base::Error::System(uninstall::kErrorFileNotFound);
        return temporaryFolder;
    }
    base::Result<Text> SystemDirectory() override { return Text(u"C:\\windows\\system32"); }
    void Start(const uninstall::ProcessRequest& request) override;
    bool Elevated() override { return elevated; }
    base::Status OpenOnDesktop(const Text& address) override;
    void Execute(const uninstall::ShellRequest& request) override;

    std::map<uninstall::KnownFolder, Text> folders{
        {uninstall::KnownFolder::RoamingAppData, u"C:\\users\\root\\AppData\\Roaming"},
        {uninstall::KnownFolder::Desktop, u"C:\\users\\root\\Desktop"},
        {uninstall::KnownFolder::Profile, u"C:\\users\\root"},
        {uninstall::KnownFolder::UserProfiles, u"C:\\users"},
        {uninstall::KnownFolder::Windows, u"C:\\windows"},
        {uninstall::KnownFolder::ProgramData, u"C:\\ProgramData"},
        {uninstall::KnownFolder::LocalAppData, u"C:\\users\\root\\AppData\\Local"},
    };
    FakeKnownFolderManager knownFolders;
    // The 64-bit Program Files folders, on 64-bit Windows only.
    std::vector<Text> sixtyFourBitProgramFolders;
    Text temporaryFolder = u"C:\\users\\root\\AppData\\Local\\Temp";
    int protectedAsked = 0;  // how many times the known folders' list was asked for
    bool elevated = true;
    bool desktopAnswers = false;
    std::vector<uninstall::ProcessRequest> started;
    std::vector<uninstall::ShellRequest> requests;  // through the shell's associations

private:
    Log& log_;
};

// The hand-over of a folder that holds the program's image: keeps and logs
// each one. No image by default, so nothing is handed over.
class FakeAfterExit : public uninstall::AfterExit {
public:
    explicit FakeAfterExit(Log& log) : log_(log) {}

    std::optional<Text> OwnImage() override { return image; }
    base::Status HandOver(uninstall::OpenedFile& folder) override {
        const auto final = folder.FinalPath();
        const Text path = final ? final->substr(4) : Text(u"?");
        handedOver.push_back(path);
        log_.push_back("hand over " + Utf8(path) + (starts ? "" : " (fails)"));
        if (!starts) return base::Error::Silent();
        return {};
    }

    std::optional<Text> image;
    bool starts = true;
    // Each folder handed over, by its final path in drive-letter form, in
    // order; with starts false, each hand-over failed.
    std::vector<Text> handedOver;

private:
    Log& log_;
};

// The launcher as AddMachine installs it.
inline const Text kLauncher = u"C:\\Games\\Tessarine\\Tessarine.exe";
inline const Text kInstallFolder = u"C:\\Games\\Tessarine";

enum class Side { Windows, Wine };

// The machine of the host suites: the volume of AddMachine with the launcher
// registered, the registry, the shell's folders (and Wine's side, empty, on
// Wine), the copy's hand-over, each writing into one log, and the removal
// actions of a run over them.
struct Machine {
    explicit Machine(Side side = Side::Windows);

    // The registration alone, naming what it names.
    void Register(const Text& displayIcon, const Text& location);
    // The record an earlier run left of the clean-up still to do, naming location.
    void Record(const Text& location);
    // The volume anew, as AddMachine makes it, whatever a test did to it.
    void ResetVolume();
    // The registry accessors of a run: each one logs "registry created", and
    // "registry released" when it goes.
    uninstall::RegistryFactory Registries();
    // Every path of the volume, as it is now.
    std::set<Text> Paths() const;

    Log log;
    Hive hive;
    FakeFileSystem files{log};
    FakeShell shell;
    FakeAfterExit afterExit{log};
    uninstall::RemovalActions actions;
};

}  // namespace fakes
