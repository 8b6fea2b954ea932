#include "uninstall/CommandLine.h"

#include <optional>

namespace uninstall {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where the arguments begin: after the program's name and the blanks after it.
std::size_t AfterProgramName(const Text& line) {
    std::size_t at = 0;
    if (!line.empty() && line[0] == u'"') {
        const auto close = line.find(u'"', 1);
        at = close == Text::npos ? line.size() : close + 1;
    } else {
        while (at < line.size() && !IsBlank(line[at])) ++at;
    }
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c; }

bool SameSwitch(const Text& argument, const char16_t* name) {
    std::size_t i = 0;
    for (; i < argument.size() && name[i] != u'\0'; ++i) {
        if (Fold(argument[i]) != name[i]) return false;
    }
    return i == argument.size() && name[i] == u'\0';
}

enum class Switch { Unattended, Accepted };

std::optional<Switch> Known(const Text& argument) {
    for (const char16_t* name : {u"/S", u"/SILENT", u"/VERYSILENT"}) {
        if (SameSwitch(argument, name)) return Switch::Unattended;
    }
    for (const char16_t* name : {u"/SUPPRESSMSGBOXES", u"/NORESTART"}) {
        if (SameSwitch(argument, name)) return Switch::Accepted;
    }
    return std::nullopt;
}

// The file of a /LOG=<file> argument; nullopt for any other argument.
std::optional<Text> LogFile(const Text& argument) {
    constexpr std::size_t kPrefix = 5;  // "/LOG="
    if (argument.size() < kPrefix || argument[kPrefix - 1] != u'=' ||
        !SameSwitch(argument.substr(0, kPrefix - 1), u"/LOG")) {
        return std::nullopt;
    }
    return argument.substr(kPrefix);
}

// A drive's full path ("C:\...", "C:/...") or a UNC one.
bool IsFullPath(const Text& path) {
    const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
    const bool letter = path.size() >= 3 && Fold(path[0]) >= u'A' && Fold(path[0]) <= u'Z' &&
                        path[1] == u':' && separator(path[2]);
    return letter || (path.size() >= 3 && separator(path[0]) && separator(path[1]));
}

}  // namespace

std::vector<Text> SplitArguments(const Text& line) {
    std::vector<Text> arguments;
    Text current;
    bool inArgument = false;
    bool grouped = false;
    std::size_t backslashes = 0;
    for (std::size_t at = AfterProgramName(line); at < line.size(); ++at) {
        const char16_t c = line[at];
        if (IsBlank(c) && !grouped) {
            current.append(backslashes, u'\\');
            backslashes = 0;
            if (inArgument) arguments.push_back(std::move(current));
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        if (c != u'"') {
            current.append(backslashes, u'\\');
            backslashes = 0;
            current.push_back(c);
            continue;
        }
        current.append(backslashes / 2, u'\\');
        const bool literal = backslashes % 2 == 1;
        backslashes = 0;
        if (literal) {
            current.push_back(u'"');
        } else if (grouped && at + 1 < line.size() && line[at + 1] == u'"') {
            current.push_back(u'"');
            grouped = false;
            ++at;
        } else {
            grouped = !grouped;
        }
    }
    current.append(backslashes, u'\\');
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

StartRequest ReadStart(const Text& commandLine) {
    bool unattended = false;
    bool unknown = false;
    std::optional<Text> log;
    for (const Text& argument : SplitArguments(commandLine)) {
        if (auto file = LogFile(argument)) {
            // Once, with a full path: a relative one would depend on where it started.
            if (log || !IsFullPath(*file)) unknown = true;
            log = std::move(file);
            continue;
        }
        const auto known = Known(argument);
        if (!known) unknown = true;
        if (known == Switch::Unattended) unattended = true;
    }
    if (!unattended) return {};
    if (unknown) return {StartMode::UnknownArgument, std::nullopt};
    return {StartMode::Unattended, std::move(log)};
}

}  // namespace uninstall
