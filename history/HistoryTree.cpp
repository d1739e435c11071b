// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryTree.h"

#include "platform/Errors.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace history {

namespace {

// Turns the history lines into a tree of months and days with their total times, and finds the
// lines of one day again from its node's text. The tree is built in one pass that compares each
// line's day only with the line before, so a day that comes back later gets a second node. To save
// time the work is done on raw bytes where they are ASCII, and text is decoded and parsed only
// where bytes cannot decide. The fast ways must give the same result as the general ones they
// stand in for.
bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The line's bytes up to and including its first blank; empty when it has none.
QByteArrayView dayBytes(QByteArrayView line) {
    const void* blank = std::memchr(line.data(), ' ', size_t(line.size()));
    return blank ? line.first(static_cast<const char*>(blank) - line.data() + 1) : QByteArrayView();
}

// Gives the first of two blanks in a row, or -1. In "a b  c" the blank at 1 is passed over and 3
// is returned. The search leaves out the last byte, so looking at the byte after a blank stays
// inside the line.
qsizetype separatorAt(QByteArrayView line, qsizetype from) {
    while (from + 1 < line.size()) {
        const void* blank = std::memchr(line.data() + from, ' ', size_t(line.size() - from - 1));
        if (!blank)
            return -1;
        const qsizetype at = static_cast<const char*>(blank) - line.data();
        if (line.at(at + 1) == ' ')
            return at;
        from = at + 1;
    }
    return -1;
}

// The caller must have checked that both characters are digits.
int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Pads to two digits but never cuts: 7 gives "07" and 125 gives "125".
QString twoDigitText(qint64 value) {
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

// The duration field of the line in seconds, when it is the clock text the program writes;
// anything else is left to the general time parse, which also gives the error quoting the text.
class ClockFieldReader {
public:
    explicit ClockFieldReader(const platform::FormatSettings& settings) {
        const QChar sep = settings.timeSeparator;
        // A designator that could start with a digit would change what the general parse reads.
        const auto digitFirst = [](const QString& word) { return !word.isEmpty() && word.at(0).isDigit(); };
        if (sep.unicode() < 0x80 && sep != QLatin1Char(' ') && !sep.isDigit() && !digitFirst(settings.amDesignator) &&
            !digitFirst(settings.pmDesignator))
            m_separator = char(sep.unicode());
    }

    // Reads the same eight characters as GetDayTime, without decoding: "01:02:03" gives 3600 + 120
    // + 3 = 3723. An empty result is not an error, it sends the line to the general parse.
    std::optional<qint64> seconds(QByteArrayView line) const {
        if (!m_separator)
            return std::nullopt;
        const qsizetype first = separatorAt(line, 0);
        if (first < 0)
            return std::nullopt;
        const qsizetype second = separatorAt(line, first + 2);
        if (second < 0 || line.size() - (second + 2) < 8)
            return std::nullopt;
        const char* p = line.data() + second + 2;
        if (!isDigit(p[0]) || !isDigit(p[1]) || p[2] != m_separator || !isDigit(p[3]) || !isDigit(p[4]) ||
            p[5] != m_separator || !isDigit(p[6]) || !isDigit(p[7]))
            return std::nullopt;
        const int h = twoDigits(p), m = twoDigits(p + 3), s = twoDigits(p + 6);
        // A value such as "24:00:00" is not judged here; the general parse decides on it.
        if (h > 23 || m > 59 || s > 59)
            return std::nullopt;
        return qint64(h) * 3600 + m * 60 + s;
    }

private:
    // Zero means that the separator or the designators rule out the byte comparison, and every
    // line then takes the general parse.
    char m_separator = 0;
};

// The month text of a date, made once per month rather than once per line.
class MonthTexts {
public:
    explicit MonthTexts(const platform::FormatSettings& settings) : m_settings(settings) {}
    // The reference points to the kept text, which the next call with another month overwrites, so
    // a caller that needs it longer must copy it.
    const QString& of(platform::TDateTime date) {
        int year, month, day;
        platform::decodeDate(date, year, month, day);
        if (year != m_year || month != m_month) {
            m_year = year;
            m_month = month;
            m_text = platform::monthYearText(date, m_settings);
        }
        return m_text;
    }

private:
    // Only a reference is held, so the settings must outlive this object.
    const platform::FormatSettings& m_settings;
    int m_year = 0;
    int m_month = 0;
    QString m_text;
};

} // namespace

// A total under 24 hours is written with the time separator of the settings; from 86400 seconds on
// it takes the month's form with colons.
QString dayTotalText(qint64 seconds, const platform::FormatSettings& settings) {
    if (seconds >= 86400)
        return monthTotalText(seconds);
    const QChar sep = settings.timeSeparator;
    return twoDigitText(seconds / 3600) + sep + twoDigitText(seconds / 60 % 60) + sep + twoDigitText(seconds % 60);
}

// Hours run on past 24 instead of becoming days: 90061 seconds give "25:01:01".
QString monthTotalText(qint64 seconds) {
    const QChar sep = QLatin1Char(':');
    return twoDigitText(seconds / 3600) + sep + twoDigitText(seconds / 60 % 60) + sep + twoDigitText(seconds % 60);
}

// Never skips a line it cannot read: the first one ends the pass, and the tree built so far is
// returned with the error and its line number. The day and month open at that point are left
// without totals.
HistoryTree buildHistoryTree(const HistoryLineList& lines, const platform::FormatSettings& settings,
                             const QString& fileName) {
    HistoryTree tree;
    const ClockFieldReader clockField(settings);
    MonthTexts monthTexts(settings);
    const QString totalSeparator = QStringLiteral(" = ");

    // Both point into the tree's lists. An append may move the elements, so each pointer is taken
    // anew right after it.
    HistoryMonthNode* month = nullptr;
    HistoryDayNode* day = nullptr;
    qint64 daySeconds = 0;
    qint64 monthSeconds = 0;
    QString previousMonth;
    QString previousDay;
    // The previous day's bytes, when they are ASCII: a line of the same day is then known by its
    // bytes alone, and neither decoded nor parsed again.
    QByteArray previousDayBytes;
    bool previousDayAscii = false;

    // Must run before closeMonth, since the month's sum is made of its closed days alone.
    const auto closeDay = [&] {
        day->text += totalSeparator + dayTotalText(daySeconds, settings);
        day->seconds = daySeconds;
        monthSeconds += daySeconds;
        daySeconds = 0;
    };
    const auto closeMonth = [&] {
        month->text += totalSeparator + monthTotalText(monthSeconds);
        month->seconds = monthSeconds;
        monthSeconds = 0;
    };

    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArrayView bytes = lines.bytesAt(i);
        try {
            const QByteArrayView dayPart = dayBytes(bytes);
            const bool ascii = isAscii(dayPart);
            bool sameDay = false;
            QString dayText;
            if (ascii && previousDayAscii) {
                sameDay = i > 0 && dayPart == QByteArrayView(previousDayBytes);
                if (!sameDay)
                    dayText = QString::fromLatin1(dayPart);
            } else {
                // The whole line is decoded, not just the day, because one bad UTF-8 byte anywhere
                // makes all of it Latin-1. A line with no blank gives an empty day text.
                const QString line = lines.at(i);
                dayText = line.left(line.indexOf(QLatin1Char(' ')) + 1);
                sameDay = i > 0 && dayText == previousDay;
            }

            if (!sameDay) {
                const platform::TDateTime date = platform::parseDate(dayText, settings);
                const QString& monthText = monthTexts.of(date);
                if (i == 0 || monthText != previousMonth) {
                    // An error on the first line has already returned, so from the second line on
                    // there is an open month and day to close.
                    if (i > 0) {
                        closeDay();
                        closeMonth();
                    }
                    tree.months.append(HistoryMonthNode{monthText, 0, {}});
                    month = &tree.months.last();
                    previousMonth = monthText;
                    // The old day was closed above; without this it would be closed again below
                    // and get a second total.
                    day = nullptr;
                }
                if (day)
                    closeDay();
                // The day text keeps its blank, so dayRows can cut the date off the finished node
                // text at that point.
                month->days.append(HistoryDayNode{dayText, 0});
                day = &month->days.last();
                previousDay = dayText;
                previousDayAscii = ascii;
                previousDayBytes = ascii ? dayPart.toByteArray() : QByteArray();
            }

            if (const auto seconds = clockField.seconds(bytes)) {
                daySeconds += *seconds;
            } else {
                const platform::TDateTime time = platform::parseTime(GetDayTime(lines.at(i)), settings);
                // The time is a fraction of a day, and the product can land just under a whole
                // second; rounding keeps that second.
                daySeconds += std::llround(time * 86400.0);
            }
        } catch (const platform::ConvertError& error) {
            tree.errorLine = i + 1;
            tree.error = QStringLiteral("%1. File \"%2\", line %3.")
                             .arg(error.message(), fileName, QString::number(tree.errorLine));
            return tree;
        }
    }
    // With no lines at all there is nothing open to close.
    if (day) {
        closeDay();
        closeMonth();
    }
    return tree;
}

// Looks through all lines, not just neighbours, so two nodes of the same day both give all of that
// day's rows.
QList<HistoryFields> dayRows(const HistoryLineList& lines, const QString& nodeText) {
    QList<HistoryFields> rows;
    const QString key = FindMot(nodeText);
    const QByteArray keyBytes = key.toUtf8();
    const bool keyAscii = isAscii(keyBytes);
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArrayView bytes = lines.bytesAt(i);
        const QByteArrayView dayPart = dayBytes(bytes);
        const QByteArrayView lineKey = dayPart.isEmpty() ? dayPart : dayPart.chopped(1);
        // An ASCII day can only equal an ASCII key, so these lines are decoded only when they
        // match.
        if (isAscii(lineKey)) {
            if (keyAscii && lineKey == QByteArrayView(keyBytes))
                rows.append(splitHistoryLine(lines.at(i)));
            continue;
        }
        const QString line = lines.at(i);
        if (FindMot(line) == key)
            rows.append(splitHistoryLine(line));
    }
    return rows;
}

} // namespace history
