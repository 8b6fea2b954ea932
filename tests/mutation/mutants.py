"""The faults that run.py puts into the code, one at a time. Each names the
text it changes (found exactly once in its file), what it puts there, the
tree it builds (host: the unit tests with a GoogleTest filter; mingw: the
tests under Wine, a ctest regex) and, where no test here can kill it, why."""

from dataclasses import dataclass

HOST_ERRORS = "Error*:Result*:ResultDeathTest*:ErrorDisplay*:Format*"
HOST_REMOVAL = ("UnixSide*:Flow*:Removal*:Tree*:Resolution*:DeleteLauncher*:Unattended*:"
                "Setups/*:PathGuard*:KnownFolders*:Contract*:*Record*")
WIN_FILES = "win_files_tests|win_contract|win64_contract"


@dataclass
class Mutant:
    name: str
    file: str
    old: str
    new: str
    tree: str = "host"
    tests: str = HOST_REMOVAL
    note: str = ""


MUTANTS = [
    # The Unix side's judgement.
    Mutant("the home passes as itself", "src/uninstall/UnixSide.cpp",
           "return (home_ && identity == *home_) || Contains(aboveHome_, identity) ||",
           "return Contains(aboveHome_, identity) ||"),
    Mutant("identities compared without their volume", "src/uninstall/ports/Files.h",
           "bool operator==(const FileIdentity&) const = default;",
           "bool operator==(const FileIdentity& other) const { return file == other.file; }"),
    Mutant("a dot entry of the home passes by another name", "src/uninstall/UnixSide.cpp",
           "if (at(dotEntries_) != steps.end()) return false;", ""),
    Mutant("a dot folder below the home passes", "src/uninstall/UnixSide.cpp",
           "if (step->name.starts_with(u'.')) return false;", ""),
    Mutant("a dot folder named below a missing launcher passes", "src/uninstall/UnixSide.cpp",
           "if (name.starts_with(u'.')) return false;", "if (name.empty()) return false;"),
    Mutant("outside the home any drive passes", "src/uninstall/UnixSide.cpp",
           "return home_ && OwnDrive(steps[chain->root].identity);", "return home_.has_value();"),
    Mutant("another prefix on the way passes", "src/uninstall/UnixSide.cpp",
           "if (IsOtherPrefix(files, *step)) return false;", ""),
    Mutant("this prefix passes outside its drive_c", "src/uninstall/UnixSide.cpp",
           "if (Contains(prefix_, step->identity) && !(inDriveC && step < driveC)) return false;",
           ""),
    Mutant("a drive's link read without its own folders", "src/uninstall/UnixSide.cpp",
           "chain = *drives_[static_cast<std::size_t>(drive)];",
           "chain.steps.push_back(drives_[static_cast<std::size_t>(drive)]->steps.back());"),
    Mutant("\"..\" in a drive's link is kept", "src/uninstall/UnixSide.cpp",
           "kept.pop_back();", "kept.push_back(name);"),
    # A removed tree.
    Mutant("a tree enters the home and other disks", "src/uninstall/Tree.cpp",
           "if (!read || unix_->KeepsWhole(*read) || read->volume != level.identity.volume) return;",
           "if (!read) return;"),
    Mutant("a tree enters another disk", "src/uninstall/Tree.cpp",
           "if (!read || unix_->KeepsWhole(*read) || read->volume != level.identity.volume) return;",
           "if (!read || unix_->KeepsWhole(*read)) return;"),
    Mutant("a tree enters a prefix", "src/uninstall/Tree.cpp",
           "if (unix_ && ListsPrefix(files_, *names)) return;",
           "if (unix_ && ListsPrefix(files_, *names) && names->empty()) return;"),
    Mutant("a deletion whose folder moved is kept", "src/uninstall/Tree.cpp",
           "if (IdentityAt(folder.path) == folder.identity) return;",
           "if (!folder.path.empty()) return;"),
    Mutant("a folder is checked against a swap at no deletion", "src/uninstall/Tree.cpp",
           "deletions_++ % kCheckEvery != 0", "deletions_++ % kCheckEvery != kCheckEvery", tree="mingw",
           tests="SwappedDuringRemoval"),
    # Paths, the record, the launcher, the copy and /S.
    Mutant("a name longer than any file system holds is judged", "src/uninstall/Resolution.cpp",
           "if (name > kMaxNameChars) return false;", ""),
    Mutant("the record's value unwritten, the registration goes", "src/uninstall/Record.cpp",
           "return record->WriteString(kInstallLocation, installLocation);",
           "base::Ignore(record->WriteString(kInstallLocation, installLocation));\n    return {};"),
    Mutant("a launcher below an unreadable folder is gone", "src/uninstall/Removal.cpp",
           "if (!IsMissing(reached.error().Code())) return false;", ""),
    Mutant("a folder not kept as named may go", "src/uninstall/RemovalPolicy.cpp",
           "return IsUsableFolderPath(path) && KeptAsNamed(files_, path) &&",
           "return IsUsableFolderPath(path) &&"),
    Mutant("the normalised form is not compared", "src/uninstall/Resolution.cpp",
           "return normalised && *normalised == path;", "return static_cast<bool>(normalised);"),
    Mutant("/S's last wait is not cut at its deadline", "src/uninstall/Unattended.cpp",
           "std::min<std::uint64_t>(kRetryIntervalMs, deadline - now)",
           "std::uint64_t{kRetryIntervalMs}"),
    # The error model, the deletion's outcome, the clean-up.
    Mutant("a refusal told by a code of 0", "src/base/Error.h",
           "bool IsRefused() const { return kind_ == Kind::Refused; }",
           "bool IsRefused() const { return kind_ != Kind::Shown && code_ == 0; }",
           tests=HOST_ERRORS + ":" + HOST_REMOVAL),
    Mutant("a system failure shown", "src/base/Error.h",
           "bool IsSilent() const { return kind_ != Kind::Shown; }",
           "bool IsSilent() const { return kind_ == Kind::Silent || kind_ == Kind::Refused; }",
           tests=HOST_ERRORS + ":" + HOST_REMOVAL),
    Mutant("a result's value read unchecked", "src/base/Error.h",
           'void Value() const { detail::Expect(ok_, "the value"); }', "void Value() const {}",
           tests=HOST_ERRORS + ":" + HOST_REMOVAL),
    Mutant("a refused launcher taken for a failed open", "src/uninstall/Removal.cpp",
           "if (Refused(file)) return {Outcome::Refused};", ""),
    Mutant("a failed deletion taken for a failed open", "src/uninstall/Removal.cpp",
           "if (!deleted) return {Outcome::DeleteFailed, deleted.error().Code()};",
           "if (!deleted) return {Outcome::OpenFailed, deleted.error().Code()};"),
    Mutant("no right to delete taken for a running image", "src/uninstall/Removal.cpp",
           "deletion.outcome == Deletion::Outcome::DeleteFailed && deletion.code == kErrorAccessDenied;",
           "deletion.code == kErrorAccessDenied;"),
    Mutant("the last folder taken decides the hand-over", "src/uninstall/Cleanup.cpp",
           "handedOver_ = handedOver_ || taken.handedOver;", "handedOver_ = taken.handedOver;"),
    Mutant("a clean-up never started deletes the record", "src/uninstall/Cleanup.cpp",
           "if (!location_) return true;",
           "if (!location_) {\n        if (!handedOver_) DeleteRecord(*registries_());\n"
           "        return true;\n    }"),
    Mutant("a quoted value kept with its quotes", "src/uninstall/Launcher.cpp",
           "return value.substr(1, value.size() - 2);", "return value;"),
    Mutant("quotes inside a quoted value taken off too", "src/uninstall/Launcher.cpp",
           "value.find(quote, 1) == value.size() - 1", "value.size() > 2",
           note="equivalent: a quote left inside names no file, and the checks refuse it"),
    Mutant("/S ends with 0 whatever the clean-up leaves", "src/uninstall/Unattended.cpp",
           "return cleanup.Finish() ? kExitRemoved : kExitFailed;",
           "(void)cleanup.Finish();\n    return kExitRemoved;"),
    Mutant("a folder handed to the copy counts as left", "src/uninstall/Removal.cpp",
           "(!handedOver.installFolder && Left(installFolder, Expect::Folder))",
           "Left(installFolder, Expect::Folder)"),
    Mutant("the clean-up keeps the shortcut", "src/uninstall/Cleanup.cpp",
           "    actions_.DeleteShortcut();\n", ""),
    Mutant("a launcher removed already is never told", "src/uninstall/Flow.cpp",
           "} else if (actions.LauncherGone(attempt.displayIcon, attempt.deletion)) {",
           "} else if (false && actions.LauncherGone(attempt.displayIcon, attempt.deletion)) {"),
    Mutant("/S takes no launcher for removed already", "src/uninstall/Unattended.cpp",
           "if (attempt.result != AttemptResult::Gone) return std::nullopt;",
           "return std::nullopt;"),
    # The Win32 adapters, under Wine.
    Mutant("identities under Wine without the file system", "src/adapters/Win32FileSystem.cpp",
           "static_cast<std::uint64_t>(size.total.QuadPart) * unit,", "0 * unit,",
           tree="mingw", tests=WIN_FILES),
    Mutant("a link opened as its target", "src/adapters/Win32FileSystem.cpp",
           "FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));",
           "FILE_FLAG_BACKUP_SEMANTICS, nullptr));", tree="mingw", tests=WIN_FILES,
           note="Wine 8 makes no link that is a reparse point: the host's contract rows hold it"),
    Mutant("the deletion without POSIX semantics", "src/adapters/Win32FileSystem.cpp",
           "kDispositionDelete | kDispositionPosix | kDispositionIgnoreReadOnly",
           "kDispositionDelete | kDispositionIgnoreReadOnly", tree="mingw", tests=WIN_FILES,
           note="Wine 8 refuses FileDispositionInfoEx whatever its flags: no test here reaches it"),
    Mutant("the read-only attribute not put back", "src/adapters/Win32FileSystem.cpp",
           "if (readOnly) SetAttributes(attributes);", "", tree="mingw", tests=WIN_FILES),
    Mutant("a short name not taken for its long one", "src/adapters/Win32FileSystem.cpp",
           "if (SameOrdinal(own, name) || (!alias.empty() && SameOrdinal(alias, name))) {",
           "if (SameOrdinal(own, name)) {", tree="mingw", tests=WIN_FILES),
    Mutant("no final path past 260 characters", "src/win/NtFile.cpp",
           "if (error != ERROR_MORE_DATA) return base::Error::System(error);",
           "return base::Error::System(error);", tree="mingw", tests=WIN_FILES),
    Mutant("a drive's link read from the wrong place", "src/adapters/WineSide.cpp",
           "const DWORD at = drive->mountPointOffset;", "const DWORD at = drive->labelOffset;",
           tree="mingw", tests=WIN_FILES),
    Mutant("a key not opened fails its reads", "src/win/Registry.cpp",
           "    if (!current_) return Text();\n    DWORD type = 0;",
           "    if (!current_) return base::Error::Silent();\n    DWORD type = 0;",
           tree="mingw", tests="win_registry_tests|win_procedure_tests|Unattended.no_registration"),
    Mutant("the RunOnce value without its terminating null", "src/adapters/LaterRemoval.cpp",
           "(value.command.size() + 1) * sizeof(char16_t)", "value.command.size() * sizeof(char16_t)",
           tree="mingw", tests="win_later_removal_tests",
           note="equivalent under Wine: RegSetValueExW counts a terminating null that follows "
                "the data, and a text's always does"),
]
