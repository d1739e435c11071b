// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Scanning the history's bytes eight at a time: a million lines are read at every connection
// start, and a call per line to the C library costs more than the scan itself.

#include <QByteArrayView>
#include <QtGlobal>

#include <bit>
#include <cstdint>
#include <cstring>

namespace history::scan {

constexpr std::uint64_t Ones = 0x0101010101010101ULL;
constexpr std::uint64_t Highs = 0x8080808080808080ULL;

inline std::uint64_t load(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap64(word);
    return word;
}

// The high bit of every byte of `word` that is zero, and no other bit.
inline std::uint64_t zeroBytes(std::uint64_t word) {
    return ~(((word & ~Highs) + ~Highs) | word) & Highs;
}

inline std::uint64_t bytesEqualTo(std::uint64_t word, char c) {
    return zeroBytes(word ^ (Ones * static_cast<unsigned char>(c)));
}

inline qsizetype firstByte(std::uint64_t mask) {
    return std::countr_zero(mask) / 8;
}

// The first of the bytes LF, CR and NUL at or after `from`; `size` when there is none.
inline qsizetype findLineBreakOrNul(const char* data, qsizetype from, qsizetype size) {
    qsizetype i = from;
    while (i + 8 <= size) {
        const std::uint64_t word = load(data + i);
        // Bytes below 14, of which the lowest is flagged exactly; text has few other than these.
        const std::uint64_t low = (word - Ones * 14) & ~word & Highs;
        if (!low) {
            i += 8;
            continue;
        }
        i += firstByte(low);
        const char c = data[i];
        if (c == '\n' || c == '\r' || c == '\0')
            return i;
        ++i;
    }
    for (; i < size; ++i) {
        if (data[i] == '\n' || data[i] == '\r' || data[i] == '\0')
            return i;
    }
    return size;
}

// The first byte `c` at or after `from`; -1 when there is none.
inline qsizetype findByte(const char* data, qsizetype from, qsizetype size, char c) {
    qsizetype i = from;
    for (; i + 8 <= size; i += 8) {
        if (const std::uint64_t hits = bytesEqualTo(load(data + i), c))
            return i + firstByte(hits);
    }
    for (; i < size; ++i) {
        if (data[i] == c)
            return i;
    }
    return -1;
}

// The first of two blanks in a row at or after `from`; -1 when there are none.
inline qsizetype findTwoBlanks(const char* data, qsizetype from, qsizetype size) {
    qsizetype i = from;
    for (; i + 9 <= size; i += 8) {
        // A byte that is a blank, and so is the byte after it.
        if (const std::uint64_t pairs = bytesEqualTo(load(data + i), ' ') & bytesEqualTo(load(data + i + 1), ' '))
            return i + firstByte(pairs);
    }
    for (; i + 1 < size; ++i) {
        if (data[i] == ' ' && data[i + 1] == ' ')
            return i;
    }
    return -1;
}

inline bool isAscii(const char* data, qsizetype size) {
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        if (load(data + i) & Highs)
            return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) >= 0x80)
            return false;
    }
    return true;
}

inline bool isAscii(QByteArrayView bytes) {
    return isAscii(bytes.data(), bytes.size());
}

// A history line's date key: its bytes up to and including its first blank; empty when it has none.
inline QByteArrayView dayBytes(QByteArrayView line) {
    const qsizetype blank = findByte(line.data(), 0, line.size(), ' ');
    return blank < 0 ? QByteArrayView() : line.first(blank + 1);
}

} // namespace history::scan
