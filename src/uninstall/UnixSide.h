#pragma once

// Under Wine a drive can reach the whole Unix side: Z: is the Unix root by
// default, players map more letters (the home, a Steam library, a games
// folder), and the Linux home, other programs' data and every Wine prefix,
// this one too, lie there. Wine names a file on the deepest drive that
// reaches it, so the letter says little: a folder is judged here by where it
// really lies, the identities of the folders that lead to it, its drive's
// link in the prefix included. The rules: docs/SAFETY.md, under Wine and Proton.

#include <array>
#include <optional>
#include <vector>

#include "base/Text.h"
#include "uninstall/Rules.h"
#include "uninstall/ports/Files.h"
#include "uninstall/ports/Wine.h"

namespace uninstall {

// A folder on the way to another: how it opens and what it is.
struct UnixStep {
    Text path;  // a drive path, or Wine's "\\?\unix\..." name
    Text name;  // its own name; empty for a root
    FileIdentity identity;
};

// The folders that lead to a folder, itself the last; root is the index of
// its drive's root (0 for a "\\?\unix\" path).
struct UnixChain {
    std::vector<UnixStep> steps;
    std::size_t root = 0;
};

class UnixSide {
public:
    // Reads the home (WINEHOMEDIR, in any drive's form or Wine's Unix form),
    // the folders that lead to it and its entries whose names begin with a
    // dot; this prefix (WINECONFIGDIR, and the folder that holds the C:
    // drive's link) and what leads to it; and every drive's link.
    static UnixSide Read(FileSystem& files, WineSide& wine);

    // Whether a folder, as a final path in drive-letter form, may be removed
    // with everything in it:
    // - it is not the Unix root, the home, a folder that leads to the home, a
    //   dot entry of the home, this prefix or a folder that leads to it;
    // - no folder on its way is a prefix (one holding drive_c and
    //   system.reg), nor this prefix but for what lies inside its drive_c;
    // - outside this prefix's drive_c, no folder on its way is a dot entry of
    //   the home, nor one below the home whose name begins with a dot;
    // - outside the home, it lies on a drive of its own: one whose root is
    //   neither the Unix root, the home, nor a folder that leads to the home.
    // With no home known, only what lies inside this prefix's drive_c passes.
    // FolderVerdict says the rule that refuses it.
    Verdict FolderVerdict(FileSystem& files, const Text& path) const;
    bool MayRemoveFolder(FileSystem& files, const Text& path) const {
        return !FolderVerdict(files, path);
    }
    // A file may be deleted: folder, the nearest one above it that is there,
    // is one that MayRemoveFolder would pass, and the folders path names
    // between them would pass the dot rule.
    Verdict FileVerdict(FileSystem& files, const Text& folder, const Text& path) const;
    bool MayDeleteFile(FileSystem& files, const Text& folder, const Text& path) const {
        return !FileVerdict(files, folder, path);
    }
    // Whether a folder met inside a removed tree must stay whole, with the
    // folders that hold it: one the first rule above refuses.
    bool KeepsWhole(const FileIdentity& folder) const;

private:
    // The chain of a drive path ("X:\...") or of a "\\?\unix\" one, each
    // folder opened following links; nullopt when one cannot be opened or
    // the drive's link is not known.
    std::optional<UnixChain> Chain(FileSystem& files, const Text& path) const;
    // FolderVerdict, with the names of folders below path that are not there.
    Verdict Judge(FileSystem& files, const Text& path, const std::vector<Text>& below) const;
    bool Refused(const FileIdentity& identity) const;
    bool OwnDrive(const FileIdentity& root) const;
    bool IsOtherPrefix(FileSystem& files, const UnixStep& step) const;

    std::optional<FileIdentity> home_;
    std::vector<FileIdentity> aboveHome_;  // the Unix root among them
    std::vector<FileIdentity> dotEntries_;
    std::vector<FileIdentity> prefix_;  // this prefix, by each name it is given
    std::vector<FileIdentity> abovePrefix_;
    std::vector<FileIdentity> driveC_;  // this prefix's drive_c
    // Each drive's chain: the folders along its link, its root the last.
    std::array<std::optional<UnixChain>, 26> drives_;
};

// A drive's link made absolute against the prefix's dosdevices folder and
// normalised ("../drive_c" from "/p/dosdevices/c:/" gives "/p/drive_c");
// nullopt when either is missing or of another form.
std::optional<Text> DriveTarget(const Text& link, const Text& driveUnixPath);

}  // namespace uninstall
