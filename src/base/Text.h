#pragma once

#include <cstdint>
#include <string>

// Every text of the program is UTF-16, on Windows and on the host alike.
using Text = std::u16string;

namespace base {

namespace detail {

// value / 10 in place, and the remainder, in 32-bit steps: the 32-bit target
// has no 64-bit division but the run-time's, which brings its unwind tables.
inline unsigned DivideByTen(unsigned long long& value) {
    std::uint32_t high = static_cast<std::uint32_t>(value >> 32);
    const std::uint32_t low = static_cast<std::uint32_t>(value);
    std::uint32_t rest = high % 10;
    high /= 10;
    std::uint32_t part = (rest << 16) | (low >> 16);  // below 10 * 2^16
    const std::uint32_t upper = part / 10;
    rest = part % 10;
    part = (rest << 16) | (low & 0xFFFFu);
    const std::uint32_t lower = part / 10;
    value = (static_cast<unsigned long long>(high) << 32) | (upper << 16) | lower;
    return part % 10;
}

}  // namespace detail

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
        *--at = static_cast<Char>('0' + detail::DivideByTen(magnitude));
    } while (magnitude != 0);
    if (value < 0) *--at = static_cast<Char>('-');
    return String(at, digits + 24);
}

}  // namespace base
