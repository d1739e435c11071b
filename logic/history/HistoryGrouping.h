// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the history's lines group into months and days: the reading behind the history window's
// tree and behind every report of its totals, so that they can never disagree.

#include "logic/history/HistoryLines.h"
#include "platform/DateTime.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace history {

// One line, as it stands against the line taken before it.
struct GroupedLine {
    bool dayRead = false;    // the date key was read: newMonth, newDay and what they bring are set
    bool newMonth = false;   // the line opens a month (the first line taken always does)
    bool newDay = false;     // the line opens a day (always with a month)
    QString monthText;       // when newMonth: "mmmm yy"
    QString dayText;         // when newDay: the date key and its blank (see leaveAsciiDayTexts)
    QByteArrayView dayBytes; // when newDay and the date key is ASCII: its bytes and its blank, from the line's
    int year = 0;            // when newDay: the date key's date
    int month = 0;
    int day = 0;
    qint64 seconds = 0; // the duration field; set when the line was read whole
    QString error;      // why the line could not be read, quoting the text; empty when it was
};

// Reads the lines of one list in order. A line read whole is taken, and the next one groups after
// it; a line with an error is not taken, so a reader that goes on groups the next line after the
// last good one. Runs of lines make the groups: a day or month that comes back after another one
// opens a group again. A date of two numbers falls in `currentYear`, a two-digit year in its
// century.
class HistoryGrouping {
public:
    HistoryGrouping(const HistoryLineList& lines, const platform::FormatSettings& settings, int currentYear);

    // Line i of the list, with its bytes (as HistoryLineList::forEachLine gives them). The result
    // stays valid until the next call; its texts may be moved from.
    GroupedLine& read(qsizetype i, QByteArrayView bytes);

    // From now on an ASCII date key comes in dayBytes alone and dayText stays empty: a reader that
    // keeps the bytes makes no text for each day.
    void leaveAsciiDayTexts() { m_asciiDayTexts = false; }

private:
    const platform::FormatSettings& m_settings;
    int m_currentYear;
    GroupedLine m_line;
    bool m_anyTaken = false;
    QString m_previousMonth;
    // The previous day's text; while it is ASCII, its bytes are enough: a line of the same day is
    // then known by its bytes alone, and neither decoded nor parsed again.
    QString m_previousDay;
    QByteArrayView m_previousDayBytes;
    bool m_previousDayAscii = false;
    // The month text is made once per month rather than once per line.
    int m_textYear = 0;
    int m_textMonth = 0;
    QString m_text;
    char m_timeSeparator = 0; // of the clock text the program writes; 0 when only the general parse reads it
    char m_dateSeparator = 0; // likewise for the date key
    platform::FormatSettings::Field m_firstField;
    int m_century;
    bool m_asciiDayTexts = true;
};

// The date of a line's date key (its midnight), read the quick way the grouping reads the keys the
// program writes; none where that way does not read it (the general parse then decides).
std::optional<platform::TDateTime> quickLineDate(QByteArrayView line, const platform::FormatSettings& settings,
                                                 int currentYear);

// The duration field of one line in seconds, read as the grouping reads it; raises
// platform::ConvertError quoting the field when it does not read.
qint64 durationSeconds(QByteArrayView line, const platform::FormatSettings& settings);

} // namespace history
