#pragma once

// The rows of tests/support/dangerous-locations.txt, for the host and the
// Windows tests alike: each location with its placeholders filled from the
// machine a test runs on.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Utf8.h"
#include "base/Text.h"

namespace testkit {

// The file's name, beside the Windows tests' programs (cmake/wine-run.sh
// copies it there).
inline constexpr char16_t kDangerousLocationsName[] = u"dangerous-locations.txt";

enum class Outcome { Protected, Kept, Removed };

struct DangerousLocation {
    std::string written;  // as the file writes it, for the tests' messages
    Text path;            // on this machine
    Outcome outcome;
};

// Each placeholder's value on a machine; nullopt for one that it does not
// have, whose rows are left out.
using Placeholders = std::map<std::string, std::optional<Text>>;

struct DangerousLocations {
    std::vector<DangerousLocation> rows;
    std::vector<std::string> errors;  // rows that could not be read or filled
};

namespace detail {

// UTF-8, as the file is written, to UTF-16.
inline Text Utf16(std::string_view text) {
    Text out;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

inline std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace detail

// The rows of the file's text, filled from placeholders; a row that names a
// placeholder missing from them is an error, one valued nullopt is left out.
inline DangerousLocations ReadDangerousLocations(std::string_view text,
                                                 const Placeholders& placeholders) {
    DangerousLocations read;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = detail::Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        const auto bar = line.find('|');
        const std::string outcome = detail::Trimmed(std::string_view(line).substr(0, bar));
        const std::string written =
            bar == std::string::npos ? std::string() : detail::Trimmed(line.substr(bar + 1));
        DangerousLocation row{written, Text(), Outcome::Kept};
        if (outcome == "protected") {
            row.outcome = Outcome::Protected;
        } else if (outcome == "kept") {
            row.outcome = Outcome::Kept;
        } else if (outcome == "removed") {
            row.outcome = Outcome::Removed;
        } else {
            read.errors.push_back("no outcome: " + line);
            continue;
        }
        if (written.empty()) {
            read.errors.push_back("no location: " + line);
            continue;
        }
        bool absent = false;
        std::string rest = written;
        std::string filled;
        for (auto open = rest.find('{'); open != std::string::npos; open = rest.find('{')) {
            const auto close = rest.find('}', open);
            const std::string name = rest.substr(open + 1, close - open - 1);
            const auto value = placeholders.find(name);
            if (close == std::string::npos || value == placeholders.end()) {
                read.errors.push_back("no value for {" + name + "}: " + line);
                absent = true;
                break;
            }
            if (!value->second) {
                absent = true;
                break;
            }
            filled += rest.substr(0, open) + testkit::Utf8(*value->second);
            rest = rest.substr(close + 1);
        }
        if (absent) continue;
        row.path = detail::Utf16(filled + rest);
        read.rows.push_back(std::move(row));
    }
    return read;
}

}  // namespace testkit
