// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the fuzz targets share: the input as Qt bytes, cut into fields, and a finding that stops
// the run.

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArray bytes(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Fields separated by NUL bytes; the last field is the rest of the input.
class Fields {
public:
    explicit Fields(QByteArrayView input) : m_rest(input) {}

    QByteArrayView next() {
        const qsizetype nul = m_rest.indexOf('\0');
        const QByteArrayView field = nul < 0 ? m_rest : m_rest.first(nul);
        m_rest = nul < 0 ? QByteArrayView() : m_rest.sliced(nul + 1);
        return field;
    }
    // One byte, 0 when none is left.
    std::uint8_t byte() {
        if (m_rest.isEmpty())
            return 0;
        const auto b = static_cast<std::uint8_t>(m_rest.front());
        m_rest = m_rest.sliced(1);
        return b;
    }
    QByteArrayView rest() const { return m_rest; }

private:
    QByteArrayView m_rest;
};

// A broken promise: say which and stop with a crash the fuzzer records.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char* what) {
    if (!condition)
        finding(what);
}

} // namespace fuzz
