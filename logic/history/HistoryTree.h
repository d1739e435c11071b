// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The month and day tree of the history, computed from the lines alone: the window only shows it.

#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryLines.h"
#include "platform/DateTime.h"

#include <QList>
#include <QString>

namespace history {

struct HistoryDayNode {
    QString text; // the date key and its blank, then " = " and the day's total once it is closed
    qint64 seconds = 0;
    // How many lines it has: a day's lines follow each other, after those of the days before it.
    qsizetype lines = 0;
};

struct HistoryMonthNode {
    QString text; // "mmmm yy", then " = " and the month's total once it is closed
    qint64 seconds = 0;
    QList<HistoryDayNode> days;
};

} // namespace history

Q_DECLARE_TYPEINFO(history::HistoryDayNode, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(history::HistoryMonthNode, Q_RELOCATABLE_TYPE);

namespace history {

struct HistoryTree {
    // Under the root, in the order of the lines: a day or month that comes back after another one
    // gets a node of its own.
    QList<HistoryMonthNode> months;
    // Set when a line could not be read: the nodes stop before it, and the open day and month
    // have no total.
    QString error;
    qsizetype errorLine = 0; // from 1
};

// Days and months are summed exactly, in whole seconds. A day of less than 24 hours shows its
// clock text (hh:mm:ss, with the time separator of the settings); a longer day and every month
// show the duration text (the hours unlimited). A date of two numbers falls in `currentYear`, and
// a two-digit year in its century. `fileName` is named in the error with the line's number, so
// that the line can be mended by hand.
HistoryTree buildHistoryTree(const HistoryLineList& lines, const platform::FormatSettings& settings, int currentYear,
                             const QString& fileName);

// The total of a day and of a month as the tree shows them.
QString dayTotalText(qint64 seconds, const platform::FormatSettings& settings);
QString monthTotalText(qint64 seconds);

// The rows a node lists: every line whose date key is the node text's date key (exactly), in the
// order of the lines, split into its four fields.
QList<HistoryFields> dayRows(const HistoryLineList& lines, const QString& nodeText);
// The same lines by their places in `lines`.
QList<qsizetype> dayLines(const HistoryLineList& lines, const QString& nodeText);

// The start and the duration of one line, its fields read as the tree reads them; raises
// platform::ConvertError quoting the field that does not read.
struct LineTimes {
    platform::TDateTime start = 0;
    qint64 seconds = 0;
};
LineTimes readLineTimes(QByteArrayView line, const platform::FormatSettings& settings, int currentYear);

} // namespace history
