// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which history the program used last: the absolute path of its "Monitor.log", noted in a small
// file of the settings folder at each start, so that `konnarit report` run from another folder
// finds it after the program has ended.

#include <QString>

#include <optional>

namespace history {

extern const QString LastHistoryFileName; // "history.path", in the settings folder

// The noted path; none when nothing is noted, or the note is not one absolute path.
std::optional<QString> lastHistoryPath();

// Notes the absolute `path` unless the note says it already: one line, in a file only the user
// may read (0600), replaced whole. Raises platform::Error naming the file and the reason.
void noteLastHistoryPath(const QString& path);

// At a start: notes the history of the current folder (history::historyFilePath()). Gives the
// reason it could not, for standard error; empty when it did or there is no current folder.
QString noteHistoryInUse();

} // namespace history
