// The contract tables' worlds over the fakes: a volume of the fake file
// system as Windows has one, the fake in its Wine mode with a machine of
// drives, and the fake registry over a hive.

#include <algorithm>

#include "Fakes.h"
#include "World.h"

namespace contract {
namespace {

const Text kScratch = u"C:\\tsu\\scratch\\contract";
const Text kPrefix = u"/srv/tsu/prefixes/contract";

bool IsAliasCharacter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
}

char16_t AliasCharacter(char16_t c) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return IsAliasCharacter(c) ? c : u'_';
}

// Whether a name is a name of 8.3 form already, in either case.
bool Fits83(const Text& name) {
    const auto dot = name.find(u'.');
    const Text base = name.substr(0, dot);
    const Text extension = dot == Text::npos ? Text() : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3 ||
        extension.find(u'.') != Text::npos) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](char16_t c) {
        return c == u'.' || c == u'_' || AliasCharacter(c) != u'_';
    });
}

// The alias the file system gives a name that is not of 8.3 form: its first
// letters, a tilde and a number, and its extension's first three.
Text AliasOf(const Text& name) {
    if (Fits83(name)) return Text();
    const auto dot = name.rfind(u'.');
    Text base;
    for (const char16_t c : name.substr(0, dot)) {
        if (c != u' ' && c != u'.' && base.size() < 6) base += AliasCharacter(c);
    }
    Text alias = base + u"~1";
    if (dot != Text::npos && dot + 1 < name.size()) {
        alias += u'.';
        for (const char16_t c : name.substr(dot + 1, 3)) alias += AliasCharacter(c);
    }
    return alias;
}

// The file world's calls over a fake file system, for either kind of world.
template <typename Base>
class FakeFiles : public Base {
public:
    uninstall::FileSystem& Files() override { return files; }
    Text Scratch() const override { return kScratch; }
    Text CurrentDirectory() const override { return files.currentDirectory; }

    void MakeFolder(const Text& path) override { Make(path, fakes::FolderNode()); }
    void MakeFile(const Text& path, std::uint32_t attributes) override {
        fakes::Node file = fakes::FileNode(0x20 | attributes);
        file.content = "x";  // as the Windows world writes one
        Make(path, std::move(file));
    }

    Unable MakeHardLink(const Text& link, const Text& file) override {
        files.AddHardLink(link, file);
        return Unable();
    }

    Unable MakeLink(const Text& link, const Text& target, bool folder) override {
        files.AddLink(link, target, folder, fakes::kTagSymbolicLink);
        return Unable();
    }

    Unable TwinVolumes(Text& first, Text& second) override {
        first = kScratch + u"\\First";
        second = kScratch + u"\\Second";
        for (const auto& [path, volume] : {std::pair{first, 0xF1}, std::pair{second, 0xF2}}) {
            fakes::Node root = fakes::FolderNode();
            root.fileSystem = volume;
            root.fileIndex = 1;
            files.Add(path, root);
        }
        return Unable();
    }

    Text ShortPath(const Text& path) override {
        const auto node = Find(path);
        if (node == files.nodes.end() || node->second.shortName.empty()) return path;
        return path.substr(0, path.rfind(u'\\') + 1) + node->second.shortName;
    }

    std::optional<std::uint32_t> AttributesOf(const Text& path) override {
        const auto node = Find(path);
        if (node == files.nodes.end()) return std::nullopt;
        return node->second.attributes |
               (node->second.reparseTag ? uninstall::kAttributeReparsePoint : 0);
    }

    std::optional<std::string> ContentOf(const Text& path) override {
        const auto node = Find(path);
        if (node == files.nodes.end()) return std::nullopt;
        return node->second.content;
    }

protected:
    fakes::Log log;
    fakes::FakeFileSystem files{log};

private:
    std::map<Text, fakes::Node>::iterator Find(const Text& path) {
        const Text key = files.Key(path);
        return std::find_if(files.nodes.begin(), files.nodes.end(),
                            [&](const auto& entry) { return files.SameName(entry.first, key); });
    }

    // The entry and the folders above it that are missing, each with the
    // alias of its name.
    void Make(const Text& path, fakes::Node node) {
        for (auto at = path.find(u'\\', 3); at != Text::npos; at = path.find(u'\\', at + 1)) {
            const Text above = path.substr(0, at);
            if (Find(above) == files.nodes.end()) {
                files.Add(above, fakes::FolderNode(AliasOf(above.substr(above.rfind(u'\\') + 1))));
            }
        }
        node.shortName = AliasOf(path.substr(path.rfind(u'\\') + 1));
        files.Add(path, node);
    }
};

class FakeFileWorld final : public FakeFiles<FileWorld> {
public:
    FakeFileWorld() { files.AddFolder(kScratch); }

    System Which() const override { return System::Windows; }
};

// A prefix without Z:, its home at home with D: mapping it and E: its Games.
class FakeWineWorld final : public FakeFiles<WineWorld> {
public:
    FakeWineWorld() {
        machine.Start(false);
        machine.Map(u'D', HomeUnixPath(), LinkWritten(u'D'));
        machine.Map(u'E', HomeUnixPath() + u"/Games", LinkWritten(u'E'));
        machine.SetHome(HomeUnixPath());
        files.AddFolder(kScratch);
    }

    System Which() const override { return System::Wine; }
    uninstall::WineSide& Wine() override { return wine; }
    Text HomeUnixPath() const override { return kPrefix + u"/home"; }
    Text LinkWritten(char16_t letter) const override {
        return letter == u'D' ? u"../home" : u"../home/Games";
    }
    void SetVariable(const Text& name, const std::optional<Text>& value) override {
        if (value) {
            wine.variables[name] = *value;
        } else {
            wine.variables.erase(name);
        }
    }

private:
    fakes::FakeWineSide wine;
    fakes::WineMachine machine{files, wine, kPrefix};
};

class FakeRegistryWorld final : public RegistryWorld {
public:
    FakeRegistryWorld() { MakeKey(Scratch()); }

    System Which() const override { return System::Windows; }
    std::unique_ptr<uninstall::Registry> Accessor() override {
        return std::make_unique<fakes::FakeRegistry>(hive, log);
    }
    Text Scratch() const override { return u"Software\\TsuTests\\Contract"; }

    void MakeKey(const Text& key) override {
        for (auto at = key.find(u'\\'); at != Text::npos; at = key.find(u'\\', at + 1)) {
            hive.keys[key.substr(0, at)];
        }
        hive.keys[key];
    }

    void SetValue(const Text& key, const uninstall::StoredValue& value) override {
        MakeKey(key);
        hive.keys[key][value.name] = fakes::Value{Text(), std::nullopt, value};
    }

    std::optional<uninstall::StoredValue> ValueOf(const Text& key, const Text& name) override {
        const auto found = hive.keys.find(key);
        if (found == hive.keys.end()) return std::nullopt;
        const auto value = found->second.find(name);
        if (value == found->second.end()) return std::nullopt;
        return fakes::Stored(name, value->second);
    }

    bool KeyExists(const Text& key) override { return hive.Has(key) || hive.links.count(key); }

    Unable MakeLink(const Text& link, const Text& /*target*/) override {
        MakeKey(link.substr(0, link.rfind(u'\\')));
        hive.links.insert(link);
        return Unable();
    }

private:
    fakes::Log log;
    fakes::Hive hive;
};

}  // namespace

std::unique_ptr<FileWorld> MakeFileWorld() { return std::make_unique<FakeFileWorld>(); }

std::unique_ptr<WineWorld> MakeWineWorld(Unable&) { return std::make_unique<FakeWineWorld>(); }

std::unique_ptr<RegistryWorld> MakeRegistryWorld() { return std::make_unique<FakeRegistryWorld>(); }

}  // namespace contract
