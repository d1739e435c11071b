// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryTree.h"

#include "logic/history/ByteScan.h"
#include "logic/history/HistoryGrouping.h"

namespace history {

namespace {

using scan::dayBytes;
using scan::isAscii;

// Hours (at least two digits), minutes and seconds, appended without a temporary text.
void appendTotal(QString& text, qint64 seconds, QChar separator) {
    // Filled from the back. Even the largest qint64 count of seconds gives 16 hour digits plus six
    // characters for minutes and seconds, so 32 bytes are enough.
    char digits[32];
    char* end = digits + sizeof digits;
    char* p = end;
    // Writes the units before the tens because p moves towards the front, so the seconds go in
    // first and the hours last.
    const auto pair = [&p](qint64 value) {
        *--p = char('0' + value % 10);
        *--p = char('0' + value / 10);
    };
    pair(seconds % 60);
    *--p = ':';
    pair(seconds / 60 % 60);
    *--p = ':';
    qint64 hours = seconds / 3600;
    // Runs at least once, so zero hours still give a digit.
    do {
        *--p = char('0' + hours % 10);
        hours /= 10;
    } while (hours > 0);
    // One hour digit makes only seven characters: 3661 seconds give "1:01:01" here and "01:01:01"
    // after the padding.
    if (end - p < 8)
        *--p = '0';
    // The separator is a QChar that Latin-1 may not hold, so it replaces the colons only once they
    // are in the QString. Counting back from the end finds them however many hour digits there are
    // and whatever text came before.
    const qsizetype at = text.size();
    text.append(QLatin1StringView(p, end - p));
    text[at + (end - p) - 3] = separator;
    text[at + (end - p) - 6] = separator;
}

} // namespace

QString dayTotalText(qint64 seconds, const platform::FormatSettings& settings) {
    QString text;
    // From 24 hours on the text is a duration and no longer a clock time: 90000 seconds give
    // "25:00:00" with colons, whatever the settings say.
    appendTotal(text, seconds, seconds >= 86400 ? QLatin1Char(':') : settings.timeSeparator);
    return text;
}

QString monthTotalText(qint64 seconds) {
    QString text;
    appendTotal(text, seconds, QLatin1Char(':'));
    return text;
}

HistoryTree buildHistoryTree(const HistoryLineList& lines, const platform::FormatSettings& settings, int currentYear,
                             const QString& fileName) {
    HistoryTree tree;
    HistoryGrouping grouping(lines, settings, currentYear);

    // Both point into lists that may move their nodes when they grow, so each is taken again after
    // every append.
    HistoryMonthNode* month = nullptr;
    HistoryDayNode* day = nullptr;
    qint64 daySeconds = 0;
    qint64 monthSeconds = 0;

    // Must run before closeMonth, which counts only the seconds that closed days have handed over.
    const auto closeDay = [&] {
        day->text += QLatin1String(" = ");
        appendTotal(day->text, daySeconds, daySeconds >= 86400 ? QLatin1Char(':') : settings.timeSeparator);
        day->seconds = daySeconds;
        monthSeconds += daySeconds;
        daySeconds = 0;
    };
    const auto closeMonth = [&] {
        month->text += QLatin1String(" = ");
        appendTotal(month->text, monthSeconds, QLatin1Char(':'));
        month->seconds = monthSeconds;
        monthSeconds = 0;
    };

    bool stopped = false;
    lines.forEachLine([&](qsizetype i, QByteArrayView bytes) {
        // The walk itself goes on to the last line, so the lines after an error are skipped here.
        if (stopped)
            return;
        GroupedLine& line = grouping.read(i, bytes);
        // A day whose date was read gets its node even when its duration then cannot be read.
        if (line.dayRead && line.newDay) {
            if (line.newMonth) {
                if (month) {
                    closeDay();
                    closeMonth();
                }
                tree.months.append(HistoryMonthNode{std::move(line.monthText), 0, {}});
                month = &tree.months.last();
                month->days.reserve(31);
                // The old day is already closed, and the check below must not close it a second
                // time into the new month.
                day = nullptr;
            }
            if (day)
                closeDay();
            month->days.append(HistoryDayNode{std::move(line.dayText), 0, 0});
            day = &month->days.last();
        }
        // Relies on the first line whose date reads being flagged as both a new month and a new
        // day, since day is null until then.
        if (line.dayRead)
            ++day->lines;
        if (!line.error.isEmpty()) {
            tree.errorLine = i + 1;
            // The three texts are put in by one arg call, so a percent sign in the file name is
            // not taken for a place marker.
            tree.error =
                QStringLiteral("%1. File \"%2\", line %3.").arg(line.error, fileName, QString::number(tree.errorLine));
            stopped = true;
            return;
        }
        daySeconds += line.seconds;
    });
    // The open day and month keep their bare text and zero seconds, while days closed earlier keep
    // their totals.
    if (stopped)
        return tree;
    if (day) {
        closeDay();
        closeMonth();
    }
    return tree;
}

QList<HistoryFields> dayRows(const HistoryLineList& lines, const QString& nodeText) {
    QList<HistoryFields> rows;
    for (const qsizetype i : dayLines(lines, nodeText))
        rows.append(splitHistoryLine(lines.at(i)));
    return rows;
}

QList<qsizetype> dayLines(const HistoryLineList& lines, const QString& nodeText) {
    QList<qsizetype> found;
    const QString key = FindMot(nodeText);
    const QByteArray keyBytes = key.toUtf8();
    const bool keyAscii = isAscii(keyBytes);
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArrayView bytes = lines.bytesAt(i);
        const QByteArrayView dayPart = dayBytes(bytes);
        // The last byte of the day part does not belong to the key. An empty part has no byte to
        // drop.
        const QByteArrayView lineKey = dayPart.isEmpty() ? dayPart : dayPart.chopped(1);
        // An ASCII key can equal only an ASCII key, so the bytes settle it and the line is never
        // decoded.
        if (isAscii(lineKey)) {
            if (keyAscii && lineKey == QByteArrayView(keyBytes))
                found.append(i);
            continue;
        }
        // Other keys are compared as decoded text, cut by the same FindMot that made the node's
        // key.
        if (FindMot(lines.at(i)) == key)
            found.append(i);
    }
    return found;
}

} // namespace history

namespace history {

LineTimes readLineTimes(QByteArrayView line, const platform::FormatSettings& settings, int currentYear) {
    const QString text = decodeLine(line);
    const QString start = splitHistoryLine(text).start;
    const qsizetype blank = start.indexOf(QLatin1Char(' '));
    LineTimes times;
    // The start as the program writes it: the date, then its time unless that is midnight.
    times.start = platform::parseDate(blank < 0 ? start : start.left(blank), settings, currentYear);
    // With "01/02 08:15:00" the blank is at 5: the five characters before it are the date, and the
    // rest is added as the time.
    if (blank >= 0)
        times.start += platform::parseTime(start.mid(blank + 1), settings);
    times.seconds = durationSeconds(line, settings);
    return times;
}

} // namespace history
