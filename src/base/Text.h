#pragma once

#include <string>

// Every text of the program is UTF-16, on Windows and on the host alike.
using Text = std::u16string;

namespace base {

// The decimal digits of value, with a minus sign when it is negative: the
// C library's formatting would bring its whole printf in for this.
template <typename String = Text>
String Decimal(long long value) {
    using Char = typename String::value_type;
    Char digits[24];
    Char* at = digits + 24;
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    do {
        *--at = static_cast<Char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = static_cast<Char>('-');
    return String(at, digits + 24);
}

}  // namespace base
