// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A report written as it is made goes out in pieces of some size: a write for each row would
// cost more than the row.

#include "logic/report/ReportFormat.h"

#include <string>

namespace report {

constexpr std::size_t OutputPiece = 64 * 1024;

// Gives `text` to `write` once it holds a piece, and empties it.
inline void passOn(std::string& text, const Output& write, bool all = false) {
    if (text.empty() || (!all && text.size() < OutputPiece))
        return;
    write(QByteArrayView(text.data(), qsizetype(text.size())));
    text.clear();
}

inline void passOn(QByteArray& text, const Output& write, bool all = false) {
    if (text.isEmpty() || (!all && std::size_t(text.size()) < OutputPiece))
        return;
    write(text);
    text.clear();
}

} // namespace report
