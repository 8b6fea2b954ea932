#include "uninstall/AfterExit.h"

namespace uninstall {

const Text kAfterExitSwitch = u"/remove-after-exit";

namespace {

// A handle in decimal: digits only, no leading zero, not zero, 32 bits.
std::optional<std::uint32_t> ParseHandle(const Text& digits) {
    if (digits.empty() || digits.size() > 10 || digits[0] == u'0') return std::nullopt;
    std::uint64_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    if (value > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

Text Decimal(std::uint32_t value) {
    Text digits;
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value != 0);
    return digits;
}

}  // namespace

Text AfterExitArguments(const AfterExitRequest& request) {
    return kAfterExitSwitch + u" " + Decimal(request.original) + u" " + Decimal(request.folder);
}

std::optional<AfterExitRequest> ParseAfterExitCommandLine(const Text& commandLine) {
    if (commandLine.empty() || commandLine[0] != u'"') return std::nullopt;
    const auto close = commandLine.find(u'"', 1);
    if (close == Text::npos || close == 1) return std::nullopt;
    const Text lead = u" " + kAfterExitSwitch + u" ";
    std::size_t at = close + 1;
    if (commandLine.compare(at, lead.size(), lead) != 0) return std::nullopt;
    at += lead.size();
    const auto space = commandLine.find(u' ', at);
    if (space == Text::npos) return std::nullopt;
    const auto original = ParseHandle(commandLine.substr(at, space - at));
    const auto folder = ParseHandle(commandLine.substr(space + 1));
    if (!original || !folder || *original == *folder) return std::nullopt;
    return AfterExitRequest{*original, *folder};
}

Text PrivateFolderAccess(const Text& userSid) {
    // Protected; full access, inherited by files and folders, for the system
    // and the administrators, and then the user.
    Text access = u"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    if (userSid.empty()) return access;
    const bool digitsAndDashes = userSid.find_first_not_of(u"0123456789-", 2) == Text::npos;
    if (userSid.size() < 4 || userSid.compare(0, 2, u"S-") != 0 || !digitsAndDashes ||
        userSid.find(u"--") != Text::npos || userSid.back() == u'-') {
        return Text();
    }
    access += u"(A;OICI;FA;;;";
    access += userSid;
    access += u")";
    return access;
}

bool LiesInside(const Text& path, const Text& folder,
                const std::function<bool(const Text&, const Text&)>& same) {
    if (folder.empty() || path.size() <= folder.size()) return false;
    // A drive root keeps its separator ("C:\"); any other folder has none.
    const bool root = folder.back() == u'\\';
    if (!root && path[folder.size()] != u'\\') return false;
    if (path.size() == folder.size() + 1) return false;
    return same(path.substr(0, folder.size()), folder);
}

}  // namespace uninstall
