#pragma once

// The unattended run's log (/LOG=<file>): plain UTF-8 lines appended to a
// file the administrator named, one for each step, what was removed and what
// was kept and why, then the exit code. The file is reached as a removed
// folder is read: its folder resolved through handles, the file opened
// relative to that folder, never through a link, and kept only when it is a
// plain file with one name.

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "base/Error.h"
#include "base/Text.h"
#include "uninstall/Resolution.h"
#include "uninstall/Rules.h"
#include "uninstall/ports/Files.h"

namespace uninstall {

class RunLog {
public:
    // Where a log goes: its folder, resolved and held open to add a file
    // to, and its name there.
    struct Place {
        ResolvedPath folder;
        Text name;
        Text Path() const;  // the file's path, by the folder's final one
    };
    // The place of path, a full path on a local drive; fails for any other,
    // a link on the folder's way or at its end, a folder that cannot be
    // written.
    static base::Result<Place> Find(FileSystem& files, const Text& path);
    // Opens the log at place to append to: an existing plain file with one
    // name, or a new one. A link, a folder and a file with more names fail.
    static base::Result<RunLog> Open(FileSystem& files, Place place);

    // The file's final path, in drive-letter form.
    const Text& Path() const { return path_; }

    // A piece of a line: a text of the program's own, in ASCII, or one of
    // the system's (a path, a message).
    class Part {
    public:
        Part(const char* ascii) : ascii_(ascii) {}
        Part(const Text& text) : text_(&text) {}
        void AppendTo(Text& line) const;

    private:
        const char* ascii_ = nullptr;
        const Text* text_ = nullptr;
    };

    // "<what> removed: <path>"
    void Removed(Part what, const Text& path) { Line({what, " removed: ", path}); }
    // "<what> kept: <path>: <why>"
    void Kept(Part what, const Text& path, Part why) { Line({what, " kept: ", path, ": ", why}); }
    // "<what> <how>: <path>"
    void Step(Part what, Part how, const Text& path) { Line({what, " ", how, ": ", path}); }
    void Line(std::initializer_list<Part> parts);

    // Why a call of the system failed: in use, no right, not there, or its code.
    static Text Failure(std::uint32_t code);
    // Why a path was not taken: the rule of a refusal, or the system's failure.
    static Text Why(const base::Error& error);

private:
    RunLog(std::unique_ptr<OpenedFile> file, Text path)
        : file_(std::move(file)), path_(std::move(path)) {}

    std::unique_ptr<OpenedFile> file_;
    Text path_;
};

}  // namespace uninstall
