#pragma once

// The stored form description: a small text format of nested objects and
// their properties, in the style of
//
//   object Tessarine: TTessarine
//     Caption = 'Удаление Tessarine'
//     ClientWidth = 1035
//     object Panel1: TPanel
//       Align = alBottom
//       OnClick = Panel1Click
//     end
//   end
//
// Values are integers, identifiers (True, alClient, Panel1Click, ...), quoted
// texts ('it''s', with #10 character codes joined on) or sets ([]). The text
// is UTF-8. Portable: no window system.

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/Error.h"
#include "base/Text.h"

namespace vcl {

struct Identifier {
    std::string name;
    bool operator==(const Identifier&) const = default;
};

struct Set {
    std::vector<std::string> members;
    bool operator==(const Set&) const = default;
};

using PropertyValue = std::variant<long long, Identifier, Text, Set>;

struct Property {
    std::string name;  // dotted, e.g. "Font.Height"
    PropertyValue value;
    int line = 0;
};

struct FormObject {
    std::string name;
    std::string className;
    std::vector<Property> properties;
    std::vector<FormObject> children;
    int line = 0;
};

// Fails naming the line on malformed input.
base::Result<FormObject> ParseForm(std::string_view text);

// The stored resource: the description's text, a NUL, then the files it
// names (its pictures), each as its name, a NUL, a 32-bit little-endian size
// and the bytes.
struct FormPackage {
    std::string_view text;
    std::vector<std::pair<std::string, std::string_view>> files;

    // Fails when the package holds no such file.
    base::Result<std::string_view> File(const std::string& name) const;
};

// Fails when the package is cut short.
base::Result<FormPackage> UnpackForm(std::string_view resource);

// "Form description, line <line>: <what>".
base::Error FormError(int line, const std::string& what);

// UTF-8 to UTF-16; fails on malformed input.
base::Result<Text> FromUtf8(std::string_view text);

}  // namespace vcl
