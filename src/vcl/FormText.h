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
// is UTF-8. Nothing is kept of it: a reading tells each part as it comes.
// Portable: no window system.

#include <string>
#include <string_view>
#include <variant>

#include "base/Error.h"
#include "base/Text.h"

namespace vcl {

// Names and sets are views into the description's text.
struct Identifier {
    std::string_view name;
    bool operator==(const Identifier&) const = default;
};

// The members as written, from the first to the last; empty for [].
struct Set {
    std::string_view members;
    bool operator==(const Set&) const = default;
};

using PropertyValue = std::variant<long long, Identifier, Text, Set>;

struct Property {
    std::string name;  // dotted, e.g. "Font.Height"
    PropertyValue value;
    int line = 0;
};

// What a reading of the description is told, in the order of the text. A
// failure ends the reading with it.
class FormReader {
public:
    // "object name: className", on that line.
    virtual base::Status Begin(std::string_view name, std::string_view className, int line) = 0;
    // A property of the object begun last and not yet ended.
    virtual base::Status Read(const Property& property) = 0;
    // That object's "end".
    virtual base::Status End() = 0;

protected:
    ~FormReader() = default;
};

// Reads the description, telling reader each part; malformed text fails
// naming its line.
base::Status ReadFormText(std::string_view text, FormReader& reader);

// The stored resource: the description's text, a NUL, then the files it
// names (its pictures), each as its name, a NUL, a 32-bit little-endian size
// and the bytes.
struct FormPackage {
    std::string_view text;
    std::string_view files;  // what follows the text's NUL

    // Fails when the package holds no such file.
    base::Result<std::string_view> File(std::string_view name) const;
};

// Fails when the package is cut short.
base::Result<FormPackage> UnpackForm(std::string_view resource);

// "Form description, line <line>: <what><more>".
base::Error FormError(int line, std::string_view what, std::string_view more = {});

// ASCII text appended as UTF-16.
void AppendAscii(Text& to, std::string_view ascii);
// first, the ASCII text, then last.
Text Widen(const char16_t* first, std::string_view ascii, const char16_t* last = u"");

// UTF-8 to UTF-16; fails on malformed input.
base::Result<Text> FromUtf8(std::string_view text);

}  // namespace vcl
