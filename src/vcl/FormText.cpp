#include "vcl/FormText.h"

#include <cstdint>

namespace vcl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
}

// The value of a digit in any base up to 36; 36 for what is no digit.
unsigned DigitValue(char c) {
    if (IsDigit(c)) return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    return 36;
}

// Appends UTF-8 text as UTF-16; false on malformed input. In a quoted text
// each '' stands for one quote.
bool AppendUtf8(Text& to, std::string_view text, bool quoted) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = lead < 0x80           ? 0
                          : (lead >> 5) == 0x06 ? 1
                          : (lead >> 4) == 0x0E ? 2
                          : (lead >> 3) == 0x1E ? 3
                                                : -1;
        if (extra < 0 || text.size() - i < static_cast<std::size_t>(extra) + 1) return false;
        char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        i += extra + 1;
        if (quoted && lead == '\'') ++i;
        if (code >= 0x10000) {
            code -= 0x10000;
            to.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            to.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            to.push_back(static_cast<char16_t>(code));
        }
    }
    return true;
}

base::Error Malformed() { return base::Error(u"Malformed UTF-8 text"); }

// Each step returns whether it succeeded; the first failure is kept.
class Parser {
public:
    Parser(std::string_view text, FormReader& reader) : text_(text), reader_(reader) {}

    base::Status Document() {
        SkipSpace();
        if (Object()) {
            SkipSpace();
            if (AtEnd()) return {};
            Fail("text after the last 'end'");
        }
        return std::move(status_);
    }

private:
    bool Fail(std::string_view what) { return Failed(FormError(line_, what)); }
    bool Failed(base::Error error) {
        status_ = std::move(error);
        return false;
    }
    bool Check(base::Status status) {
        if (status) return true;
        status_ = std::move(status);
        return false;
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    bool Eat(char c) {
        if (AtEnd() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }

    void SkipSpace() {
        while (!AtEnd()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (!AtEnd() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    bool Name(std::string_view& name) {
        SkipSpace();
        const std::size_t start = pos_;
        while (!AtEnd() && IsNameChar(text_[pos_])) ++pos_;
        if (start == pos_) return Fail("a name was expected");
        name = text_.substr(start, pos_ - start);
        return true;
    }

    bool Expect(char c) {
        SkipSpace();
        if (Eat(c)) return true;
        char what[] = "'?' was expected";
        what[1] = c;
        return Fail(what);
    }

    bool Object() {
        const int line = line_;
        std::string_view keyword, name, className;
        if (!Name(keyword)) return false;
        if (keyword != "object") return Fail("'object' was expected");
        if (!Name(name) || !Expect(':') || !Name(className)) return false;
        if (!Check(reader_.Begin(name, className, line))) return false;
        for (;;) {
            SkipSpace();
            const int at = line_;
            std::string_view word;
            if (!Name(word)) return false;
            if (word == "end") return Check(reader_.End());
            if (word == "object") {
                pos_ -= word.size();
                if (!Object()) return false;
                continue;
            }
            Property property{std::string(word), {}, at};
            if (!Expect('=') || !Value(property.value) || !Check(reader_.Read(property))) {
                return false;
            }
        }
    }

    bool Value(PropertyValue& value) {
        SkipSpace();
        if (AtEnd()) return Fail("a value was expected");
        const char c = text_[pos_];
        if (c == '\'' || c == '#') return String(value.emplace<Text>());
        if (c == '[') return SetValue(value.emplace<Set>());
        if (c == '-' || c == '$' || IsDigit(c)) return Number(value.emplace<long long>());
        return Name(value.emplace<Identifier>().name);
    }

    // Decimal, or hexadecimal after '$'; a minus sign before either, and
    // another one after the '$'.
    bool Number(long long& value) {
        const bool negative = Eat('-');
        const unsigned base = Eat('$') ? 16 : 10;
        const bool inner = Eat('-');
        const std::uint64_t limit = inner ? 0x8000000000000000u : 0x7FFFFFFFFFFFFFFFu;
        std::uint64_t magnitude = 0;
        const std::size_t first = pos_;
        for (unsigned digit; !AtEnd() && (digit = DigitValue(text_[pos_])) < base; ++pos_) {
            if (__builtin_mul_overflow(magnitude, base, &magnitude) ||
                __builtin_add_overflow(magnitude, digit, &magnitude) || magnitude > limit) {
                return Fail("a number was expected");
            }
        }
        if (pos_ == first) return Fail("a number was expected");
        value = static_cast<long long>(negative != inner ? 0 - magnitude : magnitude);
        return true;
    }

    // Quoted runs and #codes, joined.
    bool String(Text& text) {
        for (;;) {
            if (Eat('\'')) {
                const std::size_t first = pos_;
                for (;;) {
                    if (AtEnd() || text_[pos_] == '\n') return Fail("unterminated text");
                    if (text_[pos_++] == '\'' && !Eat('\'')) break;
                }
                if (!AppendUtf8(text, text_.substr(first, pos_ - 1 - first), true)) {
                    return Failed(Malformed());
                }
            } else if (Eat('#')) {
                long long code = 0;
                if (!Number(code)) return false;
                if (code < 0 || code > 0xFFFF) return Fail("character code out of range");
                text.push_back(static_cast<char16_t>(code));
            } else {
                return true;
            }
        }
    }

    bool SetValue(Set& set) {
        ++pos_;  // the '['
        SkipSpace();
        const std::size_t first = pos_;
        std::size_t last = first;
        while (!AtEnd() && text_[pos_] != ']') {
            std::string_view member;
            if (!Name(member)) return false;
            last = pos_;
            SkipSpace();
            Eat(',');
            SkipSpace();
        }
        if (!Expect(']')) return false;
        set.members = text_.substr(first, last - first);
        return true;
    }

    std::string_view text_;
    FormReader& reader_;
    std::size_t pos_ = 0;
    int line_ = 1;
    base::Status status_;
};

// The entry at the start of files: its name and bytes, and files moved past
// it; false when it is cut short.
bool NextFile(std::string_view& files, std::string_view& name, std::string_view& bytes) {
    const std::size_t nameEnd = files.find('\0');
    if (nameEnd == std::string_view::npos || files.size() - nameEnd - 1 < 4) return false;
    std::uint32_t size = 0;
    for (std::size_t i = 4; i >= 1; --i) {
        size = (size << 8) | static_cast<unsigned char>(files[nameEnd + i]);
    }
    const std::size_t data = nameEnd + 5;
    if (files.size() - data < size) return false;
    name = files.substr(0, nameEnd);
    bytes = files.substr(data, size);
    files.remove_prefix(data + size);
    return true;
}

}  // namespace

void AppendAscii(Text& to, std::string_view ascii) {
    for (const char c : ascii) to.push_back(static_cast<char16_t>(c));
}

Text Widen(const char16_t* first, std::string_view ascii, const char16_t* last) {
    Text text = first;
    AppendAscii(text, ascii);
    return text += last;
}

base::Result<Text> FromUtf8(std::string_view text) {
    Text result;
    if (!AppendUtf8(result, text, false)) return Malformed();
    return result;
}

base::Status ReadFormText(std::string_view text, FormReader& reader) {
    return Parser(text, reader).Document();
}

base::Error FormError(int line, std::string_view what, std::string_view more) {
    Text message = u"Form description, line ";
    message += base::Decimal(line);
    message += u": ";
    AppendAscii(message, what);
    AppendAscii(message, more);
    return base::Error(std::move(message));
}

base::Result<FormPackage> UnpackForm(std::string_view resource) {
    const std::size_t at = resource.find('\0');
    FormPackage package{resource.substr(0, at), {}};
    if (at == std::string_view::npos) return package;
    package.files = resource.substr(at + 1);
    std::string_view rest = package.files, name, bytes;
    while (!rest.empty()) {
        if (!NextFile(rest, name, bytes)) {
            return base::Error(u"Form description: a file is cut short");
        }
    }
    return package;
}

base::Result<std::string_view> FormPackage::File(std::string_view name) const {
    std::string_view rest = files, fileName, bytes;
    while (NextFile(rest, fileName, bytes)) {
        if (fileName == name) return bytes;
    }
    return base::Error(Widen(u"Form description: no file ", name));
}

}  // namespace vcl
