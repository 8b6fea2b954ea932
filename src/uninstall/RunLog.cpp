#include "uninstall/RunLog.h"

#include "uninstall/Resolution.h"

namespace uninstall {

const char* RuleText(Rule rule) {
    switch (rule) {
        case Rule::None:
            break;
        case Rule::NotALocalPath:
            return "not a full path on a local drive";
        case Rule::NameChanged:
            return "a name the system would change";
        case Rule::LinkOnTheWay:
            return "a link on its way";
        case Rule::Link:
            return "a link";
        case Rule::MoreNames:
            return "a file with more than one name";
        case Rule::WrongKind:
            return "not of the kind expected";
        case Rule::SystemOwned:
            return "a folder of the system's own";
        case Rule::UnreportedLink:
            return "a link the system does not report";
        case Rule::Unreadable:
            return "what it is cannot be read";
        case Rule::UnusableText:
            return "a double quote or a percent sign in it";
        case Rule::Unjudged:
            return "the system's folders could not be read";
        case Rule::DriveRoot:
            return "a drive's root";
        case Rule::SystemArea:
            return "inside the system's folders";
        case Rule::OtherProfile:
            return "another user's profile, or what holds it";
        case Rule::SystemData:
            return "the system's own data in the profile";
        case Rule::KnownFolder:
            return "a known folder, or what holds one";
        case Rule::OwnImage:
            return "this program's own file";
        case Rule::UnixKept:
            return "the Unix root, the home, this prefix, or what leads to them";
        case Rule::OtherPrefix:
            return "inside another Wine prefix";
        case Rule::WinePrefix:
            return "a Wine prefix";
        case Rule::DotFolder:
            return "a dot folder of the home";
        case Rule::HomeDrive:
            return "outside the home, on a drive that also reaches it";
        case Rule::OtherDisk:
            return "another disk";
    }
    return "refused";
}

namespace {

// The folder a log goes in, held open to add a file to: resolved as every
// path, or a drive's root.
base::Result<ResolvedPath> LogFolder(FileSystem& files, const Text& folder) {
    if (folder.size() > 3) {
        TSU_ASSIGN(ResolvedPath resolved, Resolve(files, folder, Expect::Folder, OpenFor::Writing));
        if (resolved.link) return Refusal(Rule::LinkOnTheWay);
        return resolved;
    }
    TSU_ASSIGN(auto root, files.Open(folder, OpenFor::Writing));
    auto path = DriveLetterPath(*root);
    if (!path || path->size() != 3) return Refusal(Rule::NotALocalPath);
    return ResolvedPath{*std::move(path), std::move(root), false};
}

}  // namespace

Text RunLog::Place::Path() const { return ChildPath(folder.path, name); }

base::Result<RunLog::Place> RunLog::Find(FileSystem& files, const Text& path) {
    if (!HasLocalDriveForm(path) || !IsHoldable(path)) return Refusal(Rule::NotALocalPath);
    TSU_ASSIGN(const Text full, files.FullPath(path));
    if (!IsLocalDrivePath(full) || full.size() <= 3) return Refusal(Rule::NotALocalPath);
    if (!NamesKept(full)) return Refusal(Rule::NameChanged);
    const auto split = full.rfind(u'\\');
    TSU_ASSIGN(ResolvedPath folder,
               LogFolder(files, split == 2 ? full.substr(0, 3) : full.substr(0, split)));
    return Place{std::move(folder), full.substr(split + 1)};
}

base::Result<RunLog> RunLog::Open(FileSystem& files, Place place) {
    TSU_ASSIGN(auto file, place.folder.handle->OpenToAppend(place.name));
    TSU_ASSIGN(const std::uint32_t attributes, file->Attributes());
    if (attributes & kAttributeDirectory) return Refusal(Rule::WrongKind);
    if (IsLink(*file, attributes)) return Refusal(Rule::Link);
    TSU_ASSIGN(const std::uint32_t names, file->Names());
    if (names != 1) return Refusal(Rule::MoreNames);
    // Opened as another: a link the system does not report.
    auto own = OwnFinalPath(files, *file, place.Path());
    if (!own) return Refusal(Rule::UnreportedLink);
    return RunLog(std::move(file), *std::move(own));
}

void RunLog::Part::AppendTo(Text& line) const {
    if (text_) {
        line += *text_;
        return;
    }
    for (const char* at = ascii_; *at; ++at) line += static_cast<char16_t>(*at);
}

void RunLog::Line(std::initializer_list<Part> parts) {
    Text line;
    for (const Part& part : parts) part.AppendTo(line);
    line += u"\r\n";
    // A log that can no longer be written changes nothing of the run.
    base::Ignore(file_->Append(line));
}

Text RunLog::Failure(std::uint32_t code) {
    switch (code) {
        case kErrorSharingViolation:
            return u"in use";
        case kErrorAccessDenied:
            return u"no right to remove it, or in use";
        case kErrorFileNotFound:
        case kErrorPathNotFound:
            return u"not there";
    }
    return u"error " + base::Decimal(code);
}

Text RunLog::Why(const base::Error& error) {
    if (!error.IsRefused()) return Failure(error.Code());
    Text why;
    Part(RuleText(RuleOf(error))).AppendTo(why);
    return why;
}

}  // namespace uninstall
