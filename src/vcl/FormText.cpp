/*
 * Turns a stored form resource into data. UnpackForm splits it into the description's text and the
 * named files, and ParseForm reads that text into a tree of objects by recursive descent. The
 * parser's methods share one position and one line count, and the first error ends the parse. The
 * package holds views into the resource, so those bytes must outlive it.
 */
#include "vcl/FormText.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace vcl {
namespace {

// Widens each byte to one UTF-16 unit, which is right only for ASCII; quoted texts go through
// FromUtf8 instead.
Text Ascii(std::string_view text) { return Text(text.begin(), text.end()); }

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    base::Result<FormObject> Document() {
        SkipSpace();
        TSU_ASSIGN(FormObject root, Object());
        SkipSpace();
        if (pos_ != text_.size()) return Fail("text after the last 'end'");
        return root;
    }

private:
    base::Error Fail(const std::string& what) const { return FormError(line_, what); }

    // Line breaks are counted here and nowhere else, so another method that stepped over one would
    // make later errors name the wrong line. A // comment stops before its line break, which the
    // next turn counts.
    void SkipSpace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    static bool IsNameChar(char c) {
        // The dot makes Font.Height one name. The cast is needed because isalnum is undefined for
        // negative values, which bytes above 0x7F can have as char.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
    }

    base::Result<std::string> Name() {
        SkipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) ++pos_;
        if (start == pos_) return Fail("a name was expected");
        return std::string(text_.substr(start, pos_ - start));
    }

    base::Status Expect(char c) {
        SkipSpace();
        if (pos_ >= text_.size() || text_[pos_] != c) {
            return Fail(std::string("'") + c + "' was expected");
        }
        ++pos_;
        return {};
    }

    // Reads from 'object' to its matching 'end', calling itself for nested objects. Properties and
    // children may be mixed; each list keeps the order of the text.
    base::Result<FormObject> Object() {
        FormObject object;
        object.line = line_;
        TSU_ASSIGN(const std::string keyword, Name());
        if (keyword != "object") return Fail("'object' was expected");
        TSU_ASSIGN(object.name, Name());
        TSU_TRY(Expect(':'));
        TSU_ASSIGN(object.className, Name());
        for (;;) {
            SkipSpace();
            // Kept before the value is read, since the value may stand on a later line.
            const int line = line_;
            TSU_ASSIGN(const std::string word, Name());
            if (word == "end") return object;
            if (word == "object") {
                // Steps back so that the nested call reads the keyword itself. A name holds no
                // line break, so line_ stays right.
                pos_ -= word.size();
                TSU_ASSIGN(FormObject child, Object());
                object.children.push_back(std::move(child));
                continue;
            }
            TSU_TRY(Expect('='));
            TSU_ASSIGN(PropertyValue value, Value());
            object.properties.push_back({word, std::move(value), line});
        }
    }

    // The first character decides the kind. What starts no text, set or number must be a name, so
    // True and alClient both become identifiers, and their meaning is left to whoever reads the
    // property.
    base::Result<PropertyValue> Value() {
        SkipSpace();
        if (pos_ >= text_.size()) return Fail("a value was expected");
        const char c = text_[pos_];
        if (c == '\'' || c == '#') return Wrap(String());
        if (c == '[') return Wrap(SetValue());
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
            return Wrap(Number());
        }
        TSU_ASSIGN(std::string name, Name());
        return PropertyValue(Identifier{std::move(name)});
    }

    template <typename T>
    static base::Result<PropertyValue> Wrap(base::Result<T> value) {
        if (!value) return value.error();
        return PropertyValue(*std::move(value));
    }

    // from_chars does not know the $ prefix, so sign and prefix are taken first: -$10 reads 16 in
    // base 16 and returns -16. Digits too large for long long fail too.
    base::Result<long long> Number() {
        const bool negative = text_[pos_] == '-';
        if (negative) ++pos_;
        int base = 10;
        if (pos_ < text_.size() && text_[pos_] == '$') {
            base = 16;
            ++pos_;
        }
        long long value = 0;
        const char* first = text_.data() + pos_;
        const char* last = text_.data() + text_.size();
        const auto [end, error] = std::from_chars(first, last, value, base);
        if (error != std::errc() || end == first) return Fail("a number was expected");
        pos_ += end - first;
        return negative ? -value : value;
    }

    // Quoted bytes gather in utf8 and are converted when a # code or the end of the text follows.
    // For 'a'#10'b', a is converted before code 10 is added, and b at the end, which keeps the
    // order.
    base::Result<Text> String() {
        std::string utf8;
        Text result;
        for (;;) {
            if (pos_ < text_.size() && text_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    if (pos_ >= text_.size() || text_[pos_] == '\n') {
                        return Fail("unterminated text");
                    }
                    if (text_[pos_] == '\'') {
                        // A doubled quote adds one quote and the run goes on, so 'it''s' gives
                        // it's; a single one ends the run.
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            utf8.push_back('\'');
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    utf8.push_back(text_[pos_++]);
                }
            } else if (pos_ < text_.size() && text_[pos_] == '#') {
                ++pos_;
                TSU_ASSIGN(const Text run, FromUtf8(utf8));
                result += run;
                utf8.clear();
                TSU_ASSIGN(const long long code, Number());
                // A code is one UTF-16 unit, so a character above U+FFFF needs two codes.
                if (code < 0 || code > 0xFFFF) return Fail("character code out of range");
                result.push_back(static_cast<char16_t>(code));
            } else {
                break;
            }
        }
        TSU_ASSIGN(const Text run, FromUtf8(utf8));
        return result + run;
    }

    base::Result<Set> SetValue() {
        TSU_TRY(Expect('['));
        Set set;
        SkipSpace();
        // Also stops at the end of the text, where Expect then reports the missing bracket.
        while (pos_ < text_.size() && text_[pos_] != ']') {
            TSU_ASSIGN(std::string member, Name());
            set.members.push_back(std::move(member));
            SkipSpace();
            if (pos_ < text_.size() && text_[pos_] == ',') ++pos_;
            SkipSpace();
        }
        TSU_TRY(Expect(']'));
        return set;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

base::Result<Text> FromUtf8(std::string_view text) {
    Text result;
    // One to three bytes give one unit and four give two, so the result never outgrows this.
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x06 ? 1
                          : (lead >> 4) == 0x0E ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        // Rejects a byte that cannot start a character, and a character cut off by the end.
        if (extra < 0 || text.size() - i < static_cast<std::size_t>(extra) + 1) {
            return base::Error(u"Malformed UTF-8 text");
        }
        // Keeps the lead byte's payload bits. For D0 A3, extra is 1, the mask 0x1F leaves 0x10,
        // and the next byte's 0x23 makes U+0423.
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return base::Error(u"Malformed UTF-8 text");
            code = (code << 6) | (next & 0x3F);
        }
        i += extra + 1;
        if (code >= 0x10000) {
            // Splits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and DE00.
            code -= 0x10000;
            result.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(code));
        }
    }
    return result;
}

base::Result<FormObject> ParseForm(std::string_view text) { return Parser(text).Document(); }

base::Error FormError(int line, const std::string& what) {
    return base::Error(
        Ascii("Form description, line " + base::Decimal<std::string>(line) + ": " + what));
}

base::Result<FormPackage> UnpackForm(std::string_view resource) {
    FormPackage package;
    // Without a NUL the whole resource is text and there are no files.
    std::size_t at = resource.find('\0');
    package.text = resource.substr(0, at);
    if (at == std::string_view::npos) return package;
    ++at;
    while (at < resource.size()) {
        const std::size_t nameEnd = resource.find('\0', at);
        if (nameEnd == std::string_view::npos || resource.size() - nameEnd - 1 < 4) {
            return base::Error(u"Form description: a file is cut short");
        }
        std::string name(resource.substr(at, nameEnd - at));
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i) {
            // The last byte is the highest, so reading runs backwards: 10 01 00 00 gives 0x110, or
            // 272.
            size = (size << 8) | static_cast<unsigned char>(resource[nameEnd + 1 + i]);
        }
        // Skips the name's NUL and the four size bytes.
        const std::size_t data = nameEnd + 5;
        // Comparing with what remains, not adding size to data, cannot overflow.
        if (resource.size() - data < size) {
            return base::Error(u"Form description: a file is cut short");
        }
        package.files.emplace_back(std::move(name), resource.substr(data, size));
        at = data + size;
    }
    return package;
}

base::Result<std::string_view> FormPackage::File(const std::string& name) const {
    // Names must match exactly; of two equal names the first wins.
    for (const auto& [fileName, bytes] : files) {
        if (fileName == name) return bytes;
    }
    const std::string message = "Form description: no file " + name;
    return base::Error(Text(message.begin(), message.end()));
}

}  // namespace vcl
