#pragma once

// Under Wine a drive can reach the whole Unix side: Z: is the Unix root by
// default, and the Linux home, other programs' data and every Wine prefix,
// this one too, lie below it. What may be removed there is judged here, by
// the identities of the folders (a second drive mapping the same folder is
// the same folder), never by where a path's text says it lies.

#include <optional>
#include <vector>

#include "base/Text.h"
#include "uninstall/Platform.h"

namespace uninstall {

class UnixSide {
public:
    // Reads the home (WINEHOMEDIR), the prefix (WINECONFIGDIR, or the folder
    // that holds the C: drive's own) and the Unix root. A WINEHOMEDIR that is
    // missing, not of the form "\??\X:\...", a drive's root or that cannot be
    // opened is no home.
    static UnixSide Read(FileSystem& files, WineSide& wine);

    // Whether a folder, as a final path in drive-letter form, may be removed
    // for all the Unix side tells: not this prefix or a folder above it, not
    // a prefix (a folder holding drive_c and system.reg) or inside one, and
    // on a drive that holds the home (its root the Unix root, the home or a
    // folder above it), strictly inside the home and inside none of its
    // folders whose names begin with a dot.
    bool MayRemoveFolder(FileSystem& files, const Text& path) const;
    // A file lies in a folder that MayRemoveFolder would pass.
    bool MayDeleteFile(FileSystem& files, const Text& path) const;

private:
    bool HoldsHome(const FileIdentity& root) const;

    std::optional<FileIdentity> home_;
    std::vector<FileIdentity> aboveHome_;  // the Unix root among them
    std::vector<FileIdentity> prefixAndAbove_;
};

}  // namespace uninstall
