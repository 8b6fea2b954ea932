#include "Fakes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/Reports.h"
#include "uninstall/KnownFolders.h"
#include "uninstall/Launcher.h"

namespace fakes {

const char* ScreenName(uninstall::Screen screen) {
    switch (screen) {
        case uninstall::Screen::Welcome:
            return "Welcome";
        case uninstall::Screen::Working:
            return "Working";
        case uninstall::Screen::Removed:
            return "Removed";
        case uninstall::Screen::Completion:
            return "Completion";
    }
    return "?";
}

namespace {

std::vector<Text> Split(const Text& path) {
    std::vector<Text> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == Text::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The system's upcase table, as Unicode's simple case mapping gives it.
struct CasePair {
    char16_t lower;
    char16_t upper;
};
constexpr CasePair kCasePairs[] = {
#include "case-table.inc"
};

char16_t Upper(char16_t c) {
    const auto found =
        std::lower_bound(std::begin(kCasePairs), std::end(kCasePairs), c,
                         [](const CasePair& pair, char16_t code) { return pair.lower < code; });
    return found != std::end(kCasePairs) && found->lower == c ? found->upper : c;
}

// A DOS device's name, which the system takes for the device in any folder:
// CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9, also with an extension.
bool IsDeviceName(const Text& name) {
    Text base = name.substr(0, name.find(u'.'));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    for (char16_t& c : base) c = Upper(c);
    if (base == u"CON" || base == u"PRN" || base == u"AUX" || base == u"NUL") return true;
    return base.size() == 4 && (base.starts_with(u"COM") || base.starts_with(u"LPT")) &&
           base[3] >= u'1' && base[3] <= u'9';
}

Text ParentKey(const Text& key) {
    const auto last = key.rfind(u'\\');
    return last == Text::npos ? Text() : key.substr(0, last);
}

}  // namespace

void FakeWindow::ShowScreen(uninstall::Screen shown) {
    log_.push_back(std::string("screen ") + ScreenName(shown));
    screen = shown;
}

base::Status FakeWindow::EnableTimer() {
    log_.push_back("enable Timer1");
    if (timerFails) return base::reports::NotEnoughTimers();
    timerEnabled = true;
    return {};
}

void FakeWindow::ShowMessage(const Text& message) {
    log_.push_back("message " + Utf8(message));
    messages.push_back(message);
    // A person gives up long before this: a retry that never ends fails at once.
    if (messages.size() > kMessageCap) {
        std::fprintf(stderr, "the message box came up %zu times\n", messages.size());
        std::abort();
    }
    if (onMessage) onMessage();
}

void FakeWindow::ShowError(const base::Error& error) {
    if (error.IsSilent()) {
        log_.push_back("silent error");
        return;
    }
    log_.push_back("error display " + Utf8(error.Message()));
    errors.push_back(error.Message());
}

void FakeWindow::Close() {
    log_.push_back("close");
    closed = true;
}

FakeRegistry::~FakeRegistry() { log_.push_back("registry released"); }

uninstall::StoredValue Stored(const Text& name, const Value& value) {
    if (value.stored) return *value.stored;
    return {name, uninstall::kTextValue, TextData(value.text)};
}

std::vector<std::uint8_t> TextData(const Text& text) {
    std::vector<std::uint8_t> data;
    for (char16_t c : text + u'\0') {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return data;
}

bool FakeRegistry::ThroughLink(const Text& key) const {
    return std::any_of(hive_.links.begin(), hive_.links.end(), [&](const Text& link) {
        return key == link || key.rfind(link + u"\\", 0) == 0;
    });
}

void Hive::Make(const Text& key) {
    for (auto at = key.find(u'\\'); at != Text::npos; at = key.find(u'\\', at + 1)) {
        keys[key.substr(0, at)];
    }
    keys[key];
}

namespace {

// A key of the hive as the accessor holds it open, or one it could not open.
class FakeKey final : public uninstall::RegistryKey {
public:
    FakeKey(Hive& hive, Log& log, std::optional<Text> key)
        : hive_(hive), log_(log), key_(std::move(key)) {}
    ~FakeKey() override { log_.push_back("close key"); }

    bool IsOpen() const override { return key_.has_value(); }

    base::Result<Text> ReadString(const Text& name) override {
        log_.push_back("read " + Utf8(name));
        if (!key_) return Text();
        const auto& values = hive_.keys[*key_];
        const auto found = values.find(name);
        if (found == values.end()) return Text();
        if (found->second.failure) return base::Error(*found->second.failure);
        if (!found->second.stored) return found->second.text;
        // As stored: text (unexpanded) up to its first null, in whole characters.
        const auto& stored = *found->second.stored;
        if (stored.type != uninstall::kTextValue && stored.type != kExpandableTextValue) {
            return base::reports::InvalidDataType(name);
        }
        Text text;
        for (std::size_t at = 0; at + 1 < stored.data.size(); at += 2) {
            const auto c = static_cast<char16_t>(stored.data[at] | (stored.data[at + 1] << 8));
            if (c == u'\0') break;
            text += c;
        }
        return text;
    }

    base::Status WriteString(const Text& name, const Text& text) override {
        log_.push_back("write " + Utf8(name));
        if (!key_ || hive_.unwritable.count(*key_)) return base::Error::Silent();
        hive_.keys[*key_][name] = {text};
        return {};
    }

    base::Result<uninstall::StoredValue> SoleValue(std::size_t maxBytes) override {
        log_.push_back("sole value");
        if (!key_) return base::Error::Silent();
        const auto& values = hive_.keys[*key_];
        const Text below = *key_ + u"\\";
        for (const auto& [key, unused] : hive_.keys) {
            if (key.rfind(below, 0) == 0) return base::Error::Silent();
        }
        if (values.size() != 1) return base::Error::Silent();
        auto value = Stored(values.begin()->first, values.begin()->second);
        if (value.data.size() > maxBytes) return base::Error::Silent();
        return value;
    }

private:
    Hive& hive_;
    Log& log_;
    std::optional<Text> key_;  // none: not open
};

}  // namespace

std::unique_ptr<uninstall::RegistryKey> FakeRegistry::OpenKey(const Text& key) {
    log_.push_back("open " + Utf8(key));
    const bool opens = !ThroughLink(key) && hive_.Has(key);
    return std::make_unique<FakeKey>(hive_, log_, opens ? std::optional<Text>(key) : std::nullopt);
}

base::Result<std::unique_ptr<uninstall::RegistryKey>> FakeRegistry::CreateKey(const Text& key) {
    log_.push_back("create " + Utf8(key));
    if (ThroughLink(key)) return base::Error::Silent();
    hive_.Make(key);
    return std::unique_ptr<uninstall::RegistryKey>(std::make_unique<FakeKey>(hive_, log_, key));
}

base::Status FakeRegistry::DeleteKey(const Text& key) {
    log_.push_back("delete key " + Utf8(key));
    const auto within = [](const Text& name, const Text& above) {
        return name == above || name.rfind(above + u"\\", 0) == 0;
    };
    // A key goes unless it is refused or holds one that is.
    const auto stays = [&](const Text& name) {
        return std::any_of(hive_.undeletable.begin(), hive_.undeletable.end(),
                           [&](const Text& refused) { return within(refused, name); });
    };
    const bool found = hive_.Has(key);
    for (auto it = hive_.keys.begin(); it != hive_.keys.end();) {
        if (within(it->first, key) && !stays(it->first)) {
            it = hive_.keys.erase(it);
        } else {
            ++it;
        }
    }
    // A link goes itself, and so does one below the key; what is below a
    // link is its target's, never reached.
    bool link = false;
    for (auto it = hive_.links.begin(); it != hive_.links.end();) {
        if (within(*it, key) && !stays(*it)) {
            link = link || *it == key;
            it = hive_.links.erase(it);
        } else {
            ++it;
        }
    }
    if (link) return {};
    if (found && !hive_.Has(key)) return {};
    return base::Error::System(found ? uninstall::kErrorAccessDenied
                                     : uninstall::kErrorFileNotFound);
}

base::Result<Text> FakeFileSystem::FullPath(const Text& path) {
    if (path.empty()) return base::Error::System(fakes::kErrorInvalidName);
    if (path.rfind(u"\\\\?\\", 0) == 0 || path.rfind(u"\\\\.\\", 0) == 0) return path;
    Text absolute = path;
    std::replace(absolute.begin(), absolute.end(), u'/', u'\\');
    const bool drive = absolute.size() >= 3 && absolute[1] == u':' && absolute[2] == u'\\';
    const bool unc = path.rfind(u"\\\\", 0) == 0;
    if (!drive && !unc) absolute = currentDirectory + u"\\" + path;
    const std::size_t rootParts = unc ? 4 : 1;  // "", "", server, share  or  "C:"
    std::vector<Text> kept;
    for (const Text& part : Split(absolute)) {
        if (kept.size() < rootParts) {
            kept.push_back(part);
        } else if (part == u"..") {
            if (kept.size() > rootParts) kept.pop_back();
        } else if (!part.empty() && part != u".") {
            kept.push_back(part);
        }
    }
    // As the system does, a name on the way loses one trailing dot (three
    // dots are a name), and the last name all its trailing dots and spaces.
    for (std::size_t i = rootParts; i + 1 < kept.size(); ++i) {
        Text& name = kept[i];
        if (name.back() == u'.' && name.find_first_not_of(u'.') != Text::npos) name.pop_back();
    }
    if (kept.size() > rootParts && !path.ends_with(u"\\") && !path.ends_with(u"/")) {
        Text& name = kept.back();
        while (!name.empty() && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
        if (name.empty()) kept.pop_back();
    }
    if (kept.size() > rootParts && IsDeviceName(kept.back())) {
        return u"\\\\.\\" + kept.back().substr(0, kept.back().find_first_of(u". "));
    }
    Text result;
    for (std::size_t i = 0; i < kept.size(); ++i) result += (i ? u"\\" : u"") + kept[i];
    if (kept.size() == rootParts) result += u"\\";
    return result;
}

// A handle of the fake: it names its node by id, so it follows renames, and
// a deletion takes effect when it closes.
class FakeOpenedFile : public uninstall::OpenedFile {
public:
    FakeOpenedFile(FakeFileSystem& files, const Text& key, uninstall::OpenFor purpose)
        : files_(files),
          root_(key.size() == 2 ? key : Text()),
          id_(key.size() == 2 ? 0 : files.nodes.at(key).id),
          purpose_(purpose) {}
    ~FakeOpenedFile() override {
        const auto key = Key();
        if (appends_ && key) --files_.nodes.at(*key).appending;
        if (!deleting_ || !key) return;
        if (files_.Below(*key).empty()) {
            files_.nodes.erase(*key);
        } else {
            files_.nodes.at(*key).deletePending = false;
        }
    }

    base::Result<std::vector<Text>> List() override {
        const auto key = Key();
        if (!key) return Gone();
        if (!Lists()) return Denied();
        files_.listed.push_back(*key);
        std::vector<Text> names;
        for (const auto& [path, node] : files_.nodes) {
            if (ParentKey(path) == *key) names.push_back(path.substr(key->size() + 1));
        }
        return names;
    }

    base::Result<Text> LongName(const Text& name) override {
        const auto key = Key();
        if (!key) return Gone();
        if (!Lists()) return Denied();
        for (const auto& [path, node] : files_.nodes) {
            if (ParentKey(path) != *key) continue;
            const Text leaf = path.substr(key->size() + 1);
            if (files_.SameName(leaf, name) ||
                (!node.shortName.empty() && files_.SameName(node.shortName, name))) {
                return leaf;
            }
        }
        return Gone();
    }

    uninstall::Opened OpenChild(const Text& name) override {
        const auto key = Key();
        if (!key) return Gone();
        // Nothing walks up, or stays, by a relative name.
        if (name == u"." || name == u"..") return base::Error::System(fakes::kErrorInvalidName);
        if (files_.onOpen) files_.onOpen(*key + u"\\" + name);
        const auto again = Key();  // the hook may have moved this folder
        if (!again) return Gone();
        for (const auto& [path, node] : files_.nodes) {
            if (ParentKey(path) != *again ||
                !files_.SameName(path.substr(again->size() + 1), name)) {
                continue;
            }
            if (node.openError) return base::Error::System(node.openError);
            if (!node.unixTarget) return files_.Opening(path, uninstall::OpenFor::Removal);
            const auto target = files_.Find(*node.unixTarget, 1, true);
            if (!target) return base::Error::System(files_.lastError);
            return files_.Opening(*target, uninstall::OpenFor::Removal);
        }
        return Gone();
    }

    base::Result<uninstall::FileIdentity> Identity() override {
        const auto key = Key();
        if (!key) return Gone();
        const std::uint64_t volume = files_.VolumeOf(*key);
        if (key->size() == 2) return uninstall::FileIdentity{volume, kRootIndex + Upper((*key)[0])};
        const Node& node = files_.nodes.at(*key);
        return uninstall::FileIdentity{volume, node.fileIndex ? node.fileIndex : node.id};
    }

    base::Result<std::uint32_t> Attributes() override {
        const auto key = Key();
        if (!key) return Gone();
        // Windows reports every NTFS root as hidden and system.
        if (key->size() == 2) {
            return uninstall::kAttributeDirectory | uninstall::kAttributeHidden |
                   uninstall::kAttributeSystem;
        }
        const Node& node = files_.nodes.at(*key);
        return node.attributes | (node.reparseTag ? uninstall::kAttributeReparsePoint : 0);
    }

    base::Result<std::uint32_t> ReparseTag() override {
        const auto key = Key();
        if (!key) return Gone();
        if (key->size() == 2) return 0u;
        const Node& node = files_.nodes.at(*key);
        if (node.tagUnreadable) return Denied();
        return node.reparseTag;
    }

    base::Result<Text> FinalPath() override {
        const auto key = Key();
        if (!key) return Gone();
        if (key->size() > 2) {
            const auto& reported = files_.nodes.at(*key).reportedPath;
            if (reported && reported->empty()) return Denied();
            if (reported) return *reported;
        }
        return files_.NameOf(*key);
    }

    base::Status Delete() override {
        const auto key = Key();
        const bool mayDelete =
            purpose_ == uninstall::OpenFor::Deletion || purpose_ == uninstall::OpenFor::Removal;
        if (!mayDelete || !key || key->size() == 2) return Denied();
        Node& node = files_.nodes.at(*key);
        const bool folder = (node.attributes & uninstall::kAttributeDirectory) != 0;
        files_.log_.push_back((folder ? "delete folder " : "delete file ") + Utf8(*key));
        if (node.held || node.deletionError != 0) {
            // A running image: access denied; the attributes stay as they were.
            return base::Error::System(node.held ? uninstall::kErrorAccessDenied
                                                 : node.deletionError);
        }
        if (folder && !node.target && !files_.Below(*key).empty()) {
            return base::Error::System(fakes::kErrorDirNotEmpty);
        }
        // A read-only attribute stays: the system deletes past it.
        deleting_ = true;
        node.deletePending = true;
        if (files_.onDelete) files_.onDelete(*key);
        return {};
    }

    base::Status Undelete() override {
        if (!deleting_) return Denied();
        const auto key = Key();
        files_.log_.push_back("undelete " + Utf8(key.value_or(u"?")));
        if (key) files_.nodes.at(*key).deletePending = false;
        deleting_ = false;
        return {};
    }

    // A file of this folder, opened to append to, or made. As on Windows the
    // last component opens as itself: a link is the link; a Unix link the
    // system does not report is its target.
    uninstall::Opened OpenToAppend(const Text& name) override {
        const auto key = Key();
        if (!key) return Gone();
        if (name.empty() || name == u"." || name == u"..") {
            return base::Error::System(fakes::kErrorInvalidName);
        }
        if (files_.onOpen) files_.onOpen(*key + u"\\" + name);
        for (const auto& [path, node] : files_.nodes) {
            if (ParentKey(path) != *key || !files_.SameName(path.substr(key->size() + 1), name)) {
                continue;
            }
            if (node.openError) return base::Error::System(node.openError);
            if (!node.unixTarget) return Appending(path);
            const auto target = files_.Find(*node.unixTarget, 1, true);
            if (!target) return base::Error::System(files_.lastError);
            return Appending(*target);
        }
        const Text path = *key + u"\\" + name;
        files_.log_.push_back("create file " + Utf8(path));
        files_.nodes[path] = FileNode();
        return Appending(path);
    }

    base::Result<std::uint32_t> Names() override {
        const auto key = Key();
        if (!key) return Gone();
        if (key->size() == 2) return 1u;
        const Node& node = files_.nodes.at(*key);
        const std::uint64_t own = node.fileIndex ? node.fileIndex : node.id;
        std::uint32_t names = 0;
        for (const auto& [path, other] : files_.nodes) {
            if ((other.fileIndex ? other.fileIndex : other.id) == own) ++names;
        }
        return names;
    }

    base::Status Append(const Text& text) override {
        const auto key = Key();
        if (!key) return Gone();
        if (purpose_ != uninstall::OpenFor::Writing || key->size() == 2) return Denied();
        Node& node = files_.nodes.at(*key);
        if (node.attributes & uninstall::kAttributeDirectory) return Denied();
        node.content += Utf8(text);
        return {};
    }

private:
    uninstall::Opened Appending(const Text& key) {
        auto opened = files_.Opening(key, uninstall::OpenFor::Writing);
        if (!opened) return opened;
        static_cast<FakeOpenedFile&>(**opened).appends_ = true;
        ++files_.nodes.at(key).appending;
        return opened;
    }

    // What a handle whose entry is gone, or an entry that is not there, gives.
    static base::Error Gone() { return base::Error::System(uninstall::kErrorFileNotFound); }
    static base::Error Denied() { return base::Error::System(uninstall::kErrorAccessDenied); }
    // A drive's root has no node: its index is out of the nodes' range.
    static constexpr std::uint64_t kRootIndex = std::uint64_t{1} << 40;

    bool Lists() const {
        return purpose_ == uninstall::OpenFor::Removal || purpose_ == uninstall::OpenFor::Listing;
    }

    std::optional<Text> Key() const {
        if (!root_.empty()) return root_;
        return files_.PathOf(id_);
    }

    FakeFileSystem& files_;
    Text root_;  // a drive's root, which no node stands for
    std::uint64_t id_;
    uninstall::OpenFor purpose_;
    bool deleting_ = false;
    bool appends_ = false;  // opened by OpenToAppend
};

std::uint64_t NextNodeId() {
    static std::uint64_t next = 0;
    return ++next;
}

std::optional<Text> FakeFileSystem::PathOf(std::uint64_t id) const {
    for (const auto& [path, node] : nodes) {
        if (node.id == id) return path;
    }
    return std::nullopt;
}

std::vector<Text> FakeFileSystem::Below(const Text& folder) const {
    const Text key = Key(folder);
    std::vector<Text> paths;
    for (const auto& [path, node] : nodes) {
        if (path.size() > key.size() + 1 && path.rfind(key + u"\\", 0) == 0) {
            paths.push_back(path);
        }
    }
    return paths;
}

void FakeFileSystem::Rename(const Text& fromPath, const Text& toPath) {
    const Text from = Key(fromPath);
    const Text to = Key(toPath);
    std::map<Text, Node> moved;
    for (auto it = nodes.begin(); it != nodes.end();) {
        if (it->first == from || it->first.rfind(from + u"\\", 0) == 0) {
            moved[to + it->first.substr(from.size())] = std::move(it->second);
            it = nodes.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [path, node] : moved) Add(path, std::move(node));
}

Text FakeFileSystem::Key(const Text& path) const {
    for (const auto& [drive, folder] : mappedDrives) {
        if (path.size() >= 2 && Upper(path[0]) == Upper(drive[0]) && path[1] == u':') {
            return folder + (path.size() > 3 ? path.substr(2) : Text());
        }
    }
    return path;
}

// The deepest drive that reaches the entry names it; under Wine one that no
// drive reaches has its Unix name.
Text FakeFileSystem::NameOf(const Text& key) const {
    const std::pair<const Text, Text>* best = nullptr;
    for (const auto& mapping : mappedDrives) {
        const Text& folder = mapping.second;
        if ((key == folder || key.starts_with(folder + u"\\")) &&
            (!best || folder.size() > best->second.size())) {
            best = &mapping;
        }
    }
    if (best)
        return u"\\\\?\\" + best->first + u"\\" +
               key.substr(std::min(key.size(), best->second.size() + 1));
    if (hiddenDrives.count(key.substr(0, 2))) {
        return u"\\\\?\\unix\\" + (key.size() > 2 ? key.substr(3) : Text());
    }
    return u"\\\\?\\" + key + (key.size() == 2 ? u"\\" : u"");
}

std::uint64_t FakeFileSystem::VolumeOf(const Text& key) const {
    for (Text at = key; at.size() > 2; at = ParentKey(at)) {
        const auto node = nodes.find(at);
        if (node != nodes.end() && node->second.fileSystem) return node->second.fileSystem;
    }
    return 0x1000 + Upper(key[0]);
}

bool FakeFileSystem::SameName(const Text& a, const Text& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

// A folder that is there already keeps its own spelling: "C:\\Users\\x" adds to
// "C:\\users".
void FakeFileSystem::Add(const Text& added, Node node) {
    const Text path = Key(added);
    drives.insert(path.substr(0, 2));
    Text key = path.substr(0, 2);
    const std::vector<Text> parts = Split(path.substr(3));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Text child = key + u"\\" + parts[i];
        for (const auto& [existing, unused] : nodes) {
            if (SameName(existing, child)) child = existing;
        }
        key = std::move(child);
        if (i + 1 < parts.size()) nodes.try_emplace(key, FolderNode());
    }
    nodes[key] = std::move(node);
}

void FakeFileSystem::AddUnixLink(const Text& path, const Text& target) {
    Node link = FileNode();
    link.unixTarget = target;
    Add(path, std::move(link));
}

void FakeFileSystem::AddHardLink(const Text& path, const Text& existing) {
    const Node& node = nodes.at(Key(existing));
    Node other = FileNode(node.attributes);
    other.fileIndex = node.fileIndex ? node.fileIndex : node.id;
    Add(path, std::move(other));
}

void FakeFileSystem::AddLink(const Text& path, const Text& target, bool folder, std::uint32_t tag) {
    Node link = folder ? FolderNode() : FileNode();
    link.target = target;
    link.reparseTag = tag ? tag : folder ? kTagMountPoint : kTagSymbolicLink;
    Add(path, std::move(link));
}

std::optional<Text> FakeFileSystem::Find(const Text& path, int depth, bool followLast) {
    constexpr std::u16string_view kUnix = u"\\\\?\\unix";
    if (path.starts_with(kUnix)) {
        const Text rest = path.substr(kUnix.size());
        if (unixRoot.empty() || depth > 8 || (!rest.empty() && rest[0] != u'\\')) {
            lastError = uninstall::kErrorPathNotFound;
            return std::nullopt;
        }
        return Find(unixRoot + (rest.empty() ? Text(u"\\") : rest), depth + 1, true);
    }
    // A drive path in the form that takes it as written.
    constexpr std::u16string_view kLong = u"\\\\?\\";
    if (path.starts_with(kLong) && path.size() >= kLong.size() + 3 &&
        path[kLong.size() + 1] == u':' && path[kLong.size() + 2] == u'\\') {
        return Find(path.substr(kLong.size()), depth, followLast);
    }
    if (depth == 0 && path.size() >= 2 && hiddenDrives.count(path.substr(0, 2))) {
        lastError = uninstall::kErrorPathNotFound;
        return std::nullopt;
    }
    for (const auto& [drive, folder] : mappedDrives) {
        if (path.size() >= 3 && SameName(path.substr(0, 2), drive) && depth <= 8) {
            return Find(folder + (path.size() > 3 ? path.substr(2) : Text()), depth + 1,
                        followLast);
        }
    }
    if (path.size() >= 2 && path[1] == u':' && notReady.count(Upper(path[0]))) {
        lastError = kErrorNotReady;
        return std::nullopt;
    }
    const auto drive = std::find_if(drives.begin(), drives.end(), [&](const Text& letter) {
        return path.size() >= 3 && SameName(path.substr(0, 2), letter);
    });
    if (drive == drives.end() || path[2] != u'\\' || depth > 8) {
        lastError = uninstall::kErrorPathNotFound;
        return std::nullopt;
    }
    std::vector<Text> parts;
    for (const Text& part : Split(path.substr(3))) {
        if (part.size() > uninstall::kMaxNameChars) {
            lastError = fakes::kErrorInvalidName;
            return std::nullopt;
        }
        if (!part.empty()) parts.push_back(part);
    }
    Text current = *drive;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::optional<Text> found;
        for (const auto& [key, node] : nodes) {
            if (ParentKey(key) != current) continue;
            const Text leaf = key.substr(current.size() + 1);
            if (SameName(leaf, parts[i]) ||
                (!node.shortName.empty() && SameName(node.shortName, parts[i]))) {
                found = key;
                break;
            }
        }
        if (!found) {
            lastError = last ? uninstall::kErrorFileNotFound : uninstall::kErrorPathNotFound;
            return std::nullopt;
        }
        const Node& node = nodes.at(*found);
        if (node.openError || (last && node.ownOpenError)) {
            lastError = node.openError ? node.openError : node.ownOpenError;
            return std::nullopt;
        }
        if (node.unixTarget || ((!last || followLast) && node.target)) {
            found = Find(node.unixTarget ? *node.unixTarget : *node.target, depth + 1, true);
            if (!found) return std::nullopt;
        } else if (!last && !(node.attributes & uninstall::kAttributeDirectory)) {
            lastError = uninstall::kErrorPathNotFound;
            return std::nullopt;
        }
        current = *found;
    }
    return current;
}

uninstall::Opened FakeFileSystem::Opening(const Text& key, uninstall::OpenFor purpose) {
    // An entry whose deletion waits for its handle's close opens no more
    // (STATUS_DELETE_PENDING).
    const auto node = nodes.find(key);
    if (node != nodes.end() && node->second.deletePending) {
        return base::Error::System(uninstall::kErrorAccessDenied);
    }
    return std::unique_ptr<uninstall::OpenedFile>(
        std::make_unique<FakeOpenedFile>(*this, key, purpose));
}

uninstall::Opened FakeFileSystem::Open(const Text& path, uninstall::OpenFor purpose) {
    if (onOpen) onOpen(path);
    purposes.push_back(purpose);
    const auto key = Find(path);
    if (!key) return base::Error::System(lastError);
    const auto node = nodes.find(*key);
    if (purpose == uninstall::OpenFor::Deletion && node != nodes.end() &&
        node->second.deletionError != 0) {
        return base::Error::System(node->second.deletionError);
    }
    const bool deletes =
        purpose == uninstall::OpenFor::Deletion || purpose == uninstall::OpenFor::Removal;
    if (deletes && node != nodes.end() && node->second.appending > 0) {
        return base::Error::System(uninstall::kErrorSharingViolation);
    }
    if (purpose == uninstall::OpenFor::Writing && node != nodes.end() &&
        node->second.writeError != 0) {
        return base::Error::System(node->second.writeError);
    }
    return Opening(*key, purpose);
}

uninstall::Opened FakeFileSystem::OpenFollowingLinks(const Text& path) {
    if (onOpen) onOpen(path);
    const auto key = Find(path, 0, true);
    if (!key) return base::Error::System(lastError);
    return Opening(*key, uninstall::OpenFor::Inspection);
}

void AddMachine(FakeFileSystem& files) {
    files.Add(u"C:\\windows\\system32\\kernel32.dll");
    files.Add(u"C:\\windows\\system32\\drivers\\etc\\hosts");
    files.Add(u"C:\\Program Files", FolderNode(u"PROGRA~1"));
    files.Add(u"C:\\Program Files\\OtherApp\\other.exe");
    files.Add(u"C:\\Program Files\\Tessarine\\Tessarine.exe");
    files.Add(u"C:\\ProgramData", FolderNode(u"PROGRA~2"));
    files.Add(u"C:\\ProgramData\\Microsoft\\Crypto\\key.dat");
    files.Add(u"C:\\Config.Msi\\1f2e.rbf");
    files.Add(u"C:\\users\\root\\Documents", FolderNode(u"DOCUME~1"));
    files.Add(u"C:\\users\\root\\Desktop\\Tessarine.lnk");
    files.Add(u"C:\\users\\root\\AppData\\Roaming\\.minecraft\\options.txt");
    files.Add(u"C:\\users\\root\\AppData\\Local\\Temp\\keep.tmp");
    files.Add(u"C:\\users\\root\\AppData\\Local\\Programs\\Tessarine\\Tessarine.exe");
    files.Add(u"C:\\users\\Other\\Desktop\\tool.exe");
    files.Add(u"C:\\users\\Other\\AppData\\Roaming\\.minecraft\\options.txt");
    files.Add(u"C:\\users\\Default\\NTUSER.DAT");
    files.Add(u"C:\\users\\Public\\Desktop\\Tessarine.lnk");
    files.AddLink(u"C:\\users\\All Users", u"C:\\ProgramData");
    files.Add(u"C:\\Games\\Tessarine\\Tessarine.exe");
}

std::vector<FakeKnownFolderManager::Folder> MachineKnownFolders() {
    using uninstall::FolderCategory;
    const Text profile = u"C:\\users\\root";
    return {
        {FolderCategory::Fixed, u"C:\\windows"},
        {FolderCategory::Fixed, u"C:\\windows\\system32"},
        {FolderCategory::Virtual, std::nullopt},  // the computer
        {FolderCategory::Fixed, u"C:\\Program Files"},
        {FolderCategory::Fixed, u"C:\\ProgramData"},
        {FolderCategory::Fixed, profile},
        {FolderCategory::Fixed, u"C:\\users"},
        {FolderCategory::PerUser, profile + u"\\Desktop"},
        {FolderCategory::PerUser, profile + u"\\Documents"},
        {FolderCategory::PerUser, profile + u"\\AppData\\Roaming"},
        {FolderCategory::PerUser, profile + u"\\AppData\\Local"},
        {FolderCategory::Virtual, std::nullopt},  // the control panel
        {FolderCategory::Fixed, u"C:\\users\\Public"},
    };
}

std::vector<FakeKnownFolderManager::Folder> HundredKnownFolders() {
    using uninstall::FolderCategory;
    const Text profile = u"C:\\users\\root";
    const Text roaming = profile + u"\\AppData\\Roaming";
    const Text local = profile + u"\\AppData\\Local";
    const Text startMenu = roaming + u"\\Microsoft\\Windows\\Start Menu";
    const Text commonMenu = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
    const Text quickLaunch = roaming + u"\\Microsoft\\Internet Explorer\\Quick Launch";
    const Text oneDrive = profile + u"\\OneDrive";
    const Text publicFolder = u"C:\\users\\Public";
    std::vector<FakeKnownFolderManager::Folder> folders;
    const auto fixed = [&](Text path) { folders.push_back({FolderCategory::Fixed, path}); };
    const auto common = [&](Text path) { folders.push_back({FolderCategory::Common, path}); };
    const auto user = [&](Text path) { folders.push_back({FolderCategory::PerUser, path}); };
    const auto virtualFolder = [&] { folders.push_back({FolderCategory::Virtual, std::nullopt}); };

    for (const char16_t* path : {
             u"C:\\Windows",
             u"C:\\Windows\\System32",
             u"C:\\Windows\\SysWOW64",
             u"C:\\Windows\\Fonts",
             u"C:\\Windows\\Resources",
             u"C:\\Windows\\Resources\\0419",
             u"C:\\Program Files (x86)",
             u"C:\\Program Files (x86)\\Common Files",
             u"C:\\ProgramData",
             u"C:\\Users",
             u"C:\\Users\\Public",
         }) {
        fixed(path);
    }
    fixed(u"C:\\Program Files (x86)");                // ProgramFiles, for a 32-bit process
    fixed(u"C:\\Program Files (x86)\\Common Files");  // ProgramFilesCommon
    fixed(profile);
    folders.push_back({FolderCategory::Fixed, std::nullopt});  // ProgramFilesX64: not for 32 bits
    folders.push_back({FolderCategory::Fixed, std::nullopt});  // ProgramFilesCommonX64

    for (const Text& path : {
             commonMenu,
             commonMenu + u"\\Programs",
             commonMenu + u"\\Programs\\Startup",
             commonMenu + u"\\Programs\\Administrative Tools",
             Text(u"C:\\ProgramData\\Microsoft\\Windows\\Templates"),
             Text(u"C:\\ProgramData\\Microsoft\\Windows\\Ringtones"),
             Text(u"C:\\ProgramData\\Microsoft\\Windows\\GameExplorer"),
             Text(u"C:\\ProgramData\\Microsoft\\Windows\\DeviceMetadataStore"),
             Text(u"C:\\ProgramData\\OEM Links"),
             publicFolder + u"\\Desktop",
             publicFolder + u"\\Documents",
             publicFolder + u"\\Downloads",
             publicFolder + u"\\Music",
             publicFolder + u"\\Pictures",
             publicFolder + u"\\Videos",
             publicFolder + u"\\Libraries",
             publicFolder + u"\\AccountPictures",
             publicFolder + u"\\Music\\Sample Music",
         }) {
        common(path);
    }

    for (const Text& path : {
             profile + u"\\Desktop",
             profile + u"\\Documents",
             profile + u"\\Downloads",
             profile + u"\\Music",
             profile + u"\\Music\\Playlists",
             profile + u"\\Pictures",
             profile + u"\\Pictures\\Camera Roll",
             profile + u"\\Pictures\\Screenshots",
             profile + u"\\Pictures\\Saved Pictures",
             profile + u"\\Pictures\\Slide Shows",
             profile + u"\\Videos",
             profile + u"\\Videos\\Captures",
             profile + u"\\Favorites",
             profile + u"\\Contacts",
             profile + u"\\Links",
             profile + u"\\Saved Games",
             profile + u"\\Searches",
             profile + u"\\3D Objects",
             oneDrive,
             oneDrive + u"\\Documents",
             oneDrive + u"\\Pictures",
             oneDrive + u"\\Pictures\\Camera Roll",
             roaming,
             local,
             profile + u"\\AppData\\LocalLow",
             local + u"\\Programs",
             local + u"\\Programs\\Common",
             local + u"\\Desktop",
             local + u"\\Documents",
             local + u"\\ProgramData",
             startMenu,
             startMenu + u"\\Programs",
             startMenu + u"\\Programs\\Startup",
             startMenu + u"\\Programs\\Administrative Tools",
             roaming + u"\\Microsoft\\Windows\\SendTo",
             roaming + u"\\Microsoft\\Windows\\Recent",
             roaming + u"\\Microsoft\\Windows\\Templates",
             roaming + u"\\Microsoft\\Windows\\Network Shortcuts",
             roaming + u"\\Microsoft\\Windows\\Printer Shortcuts",
             roaming + u"\\Microsoft\\Windows\\Libraries",
             roaming + u"\\Microsoft\\Windows\\Libraries\\Documents.library-ms",
             roaming + u"\\Microsoft\\Windows\\AccountPictures",
             quickLaunch,
             quickLaunch + u"\\User Pinned",
             quickLaunch + u"\\User Pinned\\ImplicitAppShortcuts",
             local + u"\\Microsoft\\Windows\\INetCache",
             local + u"\\Microsoft\\Windows\\INetCookies",
             local + u"\\Microsoft\\Windows\\History",
             local + u"\\Microsoft\\Windows\\Burn\\Burn",
             local + u"\\Microsoft\\Windows\\GameExplorer",
             local + u"\\Microsoft\\Windows\\Ringtones",
             local + u"\\Microsoft\\Windows\\Application Shortcuts",
             local + u"\\Microsoft\\Windows Sidebar\\Gadgets",
             local + u"\\Microsoft\\Windows Photo Gallery\\Original Images",
         }) {
        user(path);
    }
    // The computer, the network, the control panel, the recycle bin, the
    // connections, sync centre and its parts, programs and updates, the
    // games, the home group, the user's files and libraries, search.
    for (int i = 0; i < 20; ++i) virtualFolder();
    folders.push_back({FolderCategory::Virtual, u"C:\\Games\\Printers"});
    return folders;
}

base::Result<Text> FakeShell::Folder(uninstall::KnownFolder folder) {
    const auto found = folders.find(folder);
    if (found == folders.end()) return base::Error::System(uninstall::kErrorFileNotFound);
    return found->second;
}

void FakeShell::Start(const uninstall::ProcessRequest& request) {
    log_.push_back("start " + Utf8(request.application) + " " + Utf8(request.arguments));
    started.push_back(request);
}

base::Status FakeShell::OpenOnDesktop(const Text& address) {
    log_.push_back("desktop open " + Utf8(address));
    if (!desktopAnswers) return base::Error::Silent();
    return {};
}

void FakeShell::Execute(const uninstall::ShellRequest& request) {
    log_.push_back("shell " + Utf8(request.verb) + " " + Utf8(request.program) +
                   (request.parameters.empty() ? "" : " " + Utf8(request.parameters)));
    requests.push_back(request);
}

Text WineMachine::Unix(const Text& unixPath) const {
    Text key = u"Z:";
    std::size_t start = 0;
    while (start < unixPath.size()) {
        std::size_t end = unixPath.find(u'/', start);
        if (end == Text::npos) end = unixPath.size();
        if (end > start) key += u"\\" + unixPath.substr(start, end - start);
        start = end + 1;
    }
    return key;
}

void WineMachine::Start(bool rootAsZ) {
    files.unixRoot = u"Z:";
    files.drives.insert(u"Z:");
    if (rootAsZ) {
        wine.links[u'Z'] = u"/";
        wine.drives[u'Z'] = prefix + u"/dosdevices/z:/";
    } else {
        files.hiddenDrives.insert(u"Z:");
    }
    files.AddFolder(Unix(prefix) + u"\\dosdevices");
    files.Add(Unix(prefix) + u"\\system.reg");
    Map(u'C', prefix + u"/drive_c", u"../drive_c");
}

void WineMachine::SetHome(const Text& unixPath) {
    Text unixName = u"\\\\?\\unix";
    for (const char16_t c : unixPath) unixName += c == u'/' ? u'\\' : c;
    const auto home = files.OpenFollowingLinks(unixName);
    if (!home) return;
    // Its final path in the NT form: "\\?\D:\" as "\??\D:\".
    if (const auto name = (*home)->FinalPath()) {
        wine.variables[u"WINEHOMEDIR"] = u"\\??\\" + name->substr(4);
    }
}

void WineMachine::Map(char16_t letter, const Text& unixPath, const Text& link) {
    const Text key = Unix(unixPath);
    if (key.size() > 2 && !files.Has(key)) files.AddFolder(key);
    files.mappedDrives[Text{letter, u':'}] = key;
    wine.links[letter] = link.empty() ? unixPath : link;
    const char16_t lower = letter >= u'A' && letter <= u'Z' ? letter - u'A' + u'a' : letter;
    wine.drives[letter] = prefix + u"/dosdevices/" + Text{lower, u':', u'/'};
}

Machine::Machine(Side side) : shell(log, side == Side::Wine), actions(shell.Of(files, &afterExit)) {
    AddMachine(files);
    Register(kLauncher, kInstallFolder);
}

void Machine::Register(const Text& displayIcon, const Text& location) {
    hive.keys[uninstall::kEntryKey] = {{u"DisplayIcon", {displayIcon}},
                                       {u"InstallLocation", {location}}};
}

void Machine::Record(const Text& location) {
    hive.keys[uninstall::kRecordKey] = {{u"InstallLocation", {location}}};
}

void Machine::ResetVolume() {
    files.nodes.clear();
    AddMachine(files);
}

uninstall::RegistryFactory Machine::Registries() {
    return [this] {
        log.push_back("registry created");
        return std::make_unique<FakeRegistry>(hive, log);
    };
}

std::set<Text> Machine::Paths() const {
    std::set<Text> paths;
    for (const auto& [path, node] : files.nodes) paths.insert(path);
    return paths;
}

}  // namespace fakes

namespace uninstall {

void PrintTo(Screen screen, std::ostream* out) { *out << fakes::ScreenName(screen); }

}  // namespace uninstall
