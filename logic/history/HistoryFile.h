// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history file "Monitor.log" in the working directory: one history line per finished
// connection, oldest first, each followed by CR LF.

#include "logic/history/HistoryLines.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace history {

extern const QString HistoryFileName; // "Monitor.log"

// The full path the existence test looks at: the current directory and the bare name; empty
// when the working directory no longer exists (the file then counts as missing, and reading or
// writing it raises an error saying so).
QString historyFilePath();
bool historyFileExists();

// The file's lines as texts (see HistoryLineList::fromFileBytes), and texts as the file's bytes.
QStringList decodeLines(const QByteArray& data);
QByteArray encodeLines(const QStringList& lines);

// The most that is read, and so the most a save writes: 1 GiB.
extern const qint64 MaxHistoryBytes;

// A save that would make the history larger than MaxHistoryBytes.
class HistoryFullError : public platform::FileCreateError {
public:
    using platform::FileCreateError::FileCreateError;
};

// Raises platform::FileOpenError naming the file and the reason.
HistoryLineList readHistoryFile();
// The same over a mapping of the file rather than a copy: what is never looked at is never read,
// and the memory goes back to the system with the last copy of the list.
HistoryLineList mapHistoryFile();
// The text of the file's first line, as HistoryLineList::first() gives it, and none when the file
// holds no line; the file is checked as a whole read checks it, but only its beginning is read.
// Raises platform::FileOpenError naming the file and the reason.
std::optional<QString> readFirstHistoryLine();
// Replaces the file whole (atomically); raises platform::FileCreateError naming the file and the
// reason, HistoryFullError when the file would grow past MaxHistoryBytes.
void writeHistoryFile(const HistoryLineList& lines);

// The date key: the text before the first blank; empty when there is none.
QString FindMot(const QString& text);
// The duration field found by position: what follows the second two-blank separator, 8 characters.
QString GetDayTime(const QString& line);

struct HistoryFields {
    QString start;
    QString end;
    QString duration;
    QString connection;
};
HistoryFields splitHistoryLine(const QString& line);

// Start, end, the clock text of end minus start, and the connection name, joined by two blanks.
QString buildHistoryLine(platform::TDateTime start, platform::TDateTime end, const QString& connection);
// The same with the duration as measured, in whole seconds: under a day its clock text, exactly
// as ever; a day or more its true length (25:10:00), the hours as many digits as they take.
QString buildHistoryLine(platform::TDateTime start, platform::TDateTime end, std::int64_t seconds,
                         const QString& connection);
QString durationFieldText(std::int64_t seconds);

// The duration field of a line when it holds a length of 24 hours or more, as written above;
// none for anything else (a shorter length is read as a clock text, as it always was).
std::optional<std::int64_t> longDurationSeconds(const QString& line, QChar separator);

} // namespace history
