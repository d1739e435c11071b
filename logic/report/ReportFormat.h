// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The three forms of a report: aligned text for people, CSV for spreadsheets, JSON for scripts.
// Each gives the bytes to print, in UTF-8.

#include "logic/report/Report.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <functional>

namespace report {

// Sizes in decimal units with three significant digits, as the desktop shows them: 512 B,
// 86.3 MB, 1.24 GB.
QString sizeText(qint64 bytes);

// ISO 8601 with the offset from UTC: 2026-11-03T14:03:27+01:00.
QByteArray isoTime(const QDateTime& time);

// A header, the rows in aligned columns, a total row; durations as the history window shows them
// (a day's as its tree node, a connection's as its line); volumes, where any was recorded, in
// decimal units.
QByteArray formatText(const Report& report, const platform::FormatSettings& settings);

// RFC 4180: a header row, CR LF line ends, fields quoted where they must be; dates and times in
// ISO 8601, seconds and bytes as whole numbers, a volume not recorded as an empty field.
QByteArray formatCsv(const Report& report);

// One document after data/report.schema.json (its "version" is JsonVersion): seconds and bytes as
// integers, a volume not recorded as null, where a plan has prices each connection's cost in minor
// units with its currency, times in ISO 8601 with the UTC offset. `file` and
// `usageFile` (empty: none read) are named as the user gave them.
constexpr int JsonVersion = 3;
QByteArray formatJson(const Report& report, const QString& file, const QString& usageFile);

// The same three forms for a connections report written as its rows are made: `rows` runs the
// report, giving each row to its sink, and returns the totals; `write` gets the output piece by
// piece. What is held is a row and a buffer, whatever the history's size; the text runs the report
// twice, the first time for its columns' widths. Each returns what `rows` returned.
using ConnectionRows = std::function<Report(const ConnectionSink& sink)>;
using Output = std::function<void(QByteArrayView bytes)>;
Report writeConnectionsText(const ConnectionRows& rows, const platform::FormatSettings& settings, const Output& write);
Report writeConnectionsCsv(const ConnectionRows& rows, const Output& write, bool costs = false);
Report writeConnectionsJson(const ConnectionRows& rows, const Query& query, const QString& file,
                            const QString& usageFile, const Output& write);

// The same for a days report: years of days are written as they are made. `lastMember` goes into
// the JSON document after its totals (the period's: ",\n  \"period\": {...}"); empty for none.
using DayRows = std::function<Report(const DaySink& sink)>;
Report writeDaysText(const DayRows& rows, const platform::FormatSettings& settings, const Output& write);
Report writeDaysCsv(const DayRows& rows, const Output& write, bool costs = false);
Report writeDaysJson(const DayRows& rows, const Query& query, const QString& file, const QString& usageFile,
                     const QByteArray& lastMember, const Output& write);

} // namespace report
