// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The three forms of a report: aligned text for people, CSV for spreadsheets, JSON for scripts.
// Each gives the bytes to print, in UTF-8.

#include "logic/report/Report.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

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
// integers, a volume not recorded as null, times in ISO 8601 with the UTC offset. `file` and
// `usageFile` (empty: none read) are named as the user gave them.
constexpr int JsonVersion = 1;
QByteArray formatJson(const Report& report, const QString& file, const QString& usageFile);

} // namespace report
