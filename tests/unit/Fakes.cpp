#include "Fakes.h"

namespace fakes {
namespace {

const char* Name(Control control) {
    switch (control) {
        case Control::Panel1:
            return "Panel1";
        case Control::Label1:
            return "Label1";
        case Control::Image1:
            return "Image1";
        case Control::Label2:
            return "Label2";
        case Control::Label3:
            return "Label3";
        case Control::Label4:
            return "Label4";
        case Control::ProgressBar1:
            return "ProgressBar1";
        case Control::tsLink:
            return "tsLink";
    }
    return "?";
}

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

}  // namespace

void FakeWindow::SetVisible(Control control, bool visible) {
    log_.push_back(std::string(visible ? "show " : "hide ") + Name(control));
}

void FakeWindow::SetCaption(Control control, const Text& caption) {
    log_.push_back(std::string("caption ") + Name(control) + " = " + Utf8(caption));
}

void FakeWindow::SetProgressPosition(int position) {
    log_.push_back("progress " + std::to_string(position));
}

void FakeWindow::EnableTimer() {
    log_.push_back("enable Timer1");
    if (timerFails) throw vcl::Exception(u"Not enough timers available");
}

void FakeWindow::ShowMessage(const Text& message) {
    log_.push_back("message " + Utf8(message));
    if (onMessage) onMessage();
}

FakeRegistry::~FakeRegistry() { log_.push_back("registry released"); }

bool FakeRegistry::OpenKey(const Text& key, bool canCreate) {
    log_.push_back("open " + Utf8(key) + (canCreate ? " (create)" : ""));
    if (!hive_.Has(key)) {
        if (!canCreate) return false;
        hive_.keys[key];
    }
    current_ = key;
    return true;
}

Text FakeRegistry::ReadString(const Text& name) {
    log_.push_back("read " + Utf8(name));
    if (!current_) return Text();
    const auto& values = hive_.keys[*current_];
    const auto found = values.find(name);
    if (found == values.end()) return Text();
    if (found->second.failure) throw vcl::ERegistryException(*found->second.failure);
    return found->second.text;
}

void FakeRegistry::CloseKey() {
    log_.push_back("close key");
    current_.reset();
}

bool FakeRegistry::DeleteKey(const Text& key) {
    log_.push_back("delete key " + Utf8(key));
    bool found = false;
    for (auto it = hive_.keys.begin(); it != hive_.keys.end();) {
        const Text& name = it->first;
        if (name == key || name.rfind(key + u"\\", 0) == 0) {
            found = found || name == key;
            it = hive_.keys.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

bool FakeFileSystem::Delete(const Text& path) {
    log_.push_back("delete file " + Utf8(path));
    const auto found = files.find(path);
    if (path.empty()) {
        lastError = uninstall::kErrorPathNotFound;
        return false;
    }
    if (found == files.end()) {
        lastError = uninstall::kErrorFileNotFound;
        return false;
    }
    if (found->second.held || (found->second.attributes & uninstall::kAttributeDirectory)) {
        lastError = 5;  // access denied
        return false;
    }
    files.erase(found);
    return true;
}

std::optional<std::uint32_t> FakeFileSystem::Attributes(const Text& path) {
    const auto found = files.find(path);
    lastError = found == files.end() ? uninstall::kErrorFileNotFound : 0;
    if (found == files.end()) return std::nullopt;
    return found->second.attributes;
}

bool FakeFileSystem::RemoveDir(const Text& path) {
    log_.push_back("remove directory " + Utf8(path));
    if (removeDirError) {
        lastError = *removeDirError;
        return false;
    }
    files.erase(path);
    return true;
}

std::optional<Text> FakeShell::Folder(uninstall::KnownFolder folder) {
    const auto found = folders.find(folder);
    if (found == folders.end()) return std::nullopt;
    return found->second;
}

std::optional<Text> FakeShell::FullPath(const Text& path) {
    if (path.rfind(u"\\\\?\\", 0) == 0 || path.rfind(u"\\\\.\\", 0) == 0) return path;
    Text absolute = path;
    const bool drive = path.size() >= 3 && path[1] == u':' && path[2] == u'\\';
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
    Text result;
    for (std::size_t i = 0; i < kept.size(); ++i) result += (i ? u"\\" : u"") + kept[i];
    if (kept.size() == rootParts) result += u"\\";
    return result;
}

void FakeShell::Execute(const uninstall::ShellRequest& request) {
    log_.push_back("execute " + Utf8(request.program) + " " + Utf8(request.parameters));
    requests.push_back(request);
}

}  // namespace fakes
