// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/IntConvert.h"

namespace platform {

// Parses a whole string as a 32-bit integer in one pass: leading spaces, an optional sign, an
// optional $ or 0x prefix, then digits to the end. Anything else, a trailing space included, gives
// nullopt.
std::optional<std::int32_t> strToInt(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < text.size() && text.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text.at(i) == QLatin1Char('0') &&
               (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Nothing left after the sign or prefix, as in "", "-" or "0x", is not a number.
    if (i >= text.size())
        return std::nullopt;

    std::uint64_t value = 0;
    const std::uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        // Checked after each digit, so value stays within 32 bits and the next multiplication
        // cannot overflow its 64.
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<std::uint32_t>(value);
    // Hexadecimal digits are a bit pattern: $FFFFFFFF reads as -1, and -$FFFFFFFF as 1.
    const auto magnitude = static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
    const std::int64_t result =
        base == 16 ? (negative ? -magnitude : magnitude) : (negative ? -std::int64_t(value) : std::int64_t(value));
    // Reached by -$80000000, whose negation, 2147483648, does not fit.
    if (result < INT32_MIN || result > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(result);
}

} // namespace platform
