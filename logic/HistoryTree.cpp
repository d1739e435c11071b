// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/HistoryTree.h"

#include "logic/ByteScan.h"

#include "platform/Errors.h"

#include <QDate>

#include <cmath>
#include <cstring>
#include <optional>

namespace history {

namespace {

bool isAscii(QByteArrayView bytes) {
    return scan::isAscii(bytes.data(), bytes.size());
}

// The line's bytes up to and including its first blank; empty when it has none.
QByteArrayView dayBytes(QByteArrayView line) {
    // The blank stays in the returned view, so an empty result always means that no blank was
    // found, even for a line that starts with one.
    const qsizetype blank = scan::findByte(line.data(), 0, line.size(), ' ');
    return blank < 0 ? QByteArrayView() : line.first(blank + 1);
}

qsizetype separatorAt(QByteArrayView line, qsizetype from) {
    return scan::findTwoBlanks(line.data(), from, line.size());
}

int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Hours (at least two digits), minutes and seconds, appended without a temporary text.
void appendTotal(QString& text, qint64 seconds, QChar separator) {
    // The text is built from its end backwards. The hours of the largest qint64 take 16 digits,
    // and ":mm:ss" six more, so 32 bytes hold any total.
    char digits[32];
    char* end = digits + sizeof digits;
    char* p = end;
    const auto pair = [&p](qint64 value) {
        *--p = char('0' + value % 10);
        *--p = char('0' + value / 10);
    };
    pair(seconds % 60);
    *--p = ':';
    pair(seconds / 60 % 60);
    *--p = ':';
    qint64 hours = seconds / 3600;
    // Runs at least once, so a total under an hour still gets its "0".
    do {
        *--p = char('0' + hours % 10);
        hours /= 10;
    } while (hours > 0);
    // A single hour digit gives seven characters: 3725 seconds make "1:02:05", padded here to
    // "01:02:05".
    if (end - p < 8)
        *--p = '0';
    const qsizetype at = text.size();
    text.append(QLatin1StringView(p, end - p));
    // The separator is a QChar that may not fit the char buffer, so the colons are replaced in the
    // text itself, counted from its end because the number of hour digits varies.
    text[at + (end - p) - 3] = separator;
    text[at + (end - p) - 6] = separator;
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

    // `from`: where the first separator may start, at the line's first blank at the earliest.
    std::optional<qint64> seconds(QByteArrayView line, qsizetype from) const {
        if (!m_separator)
            return std::nullopt;
        const qsizetype first = separatorAt(line, from);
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
        if (h > 23 || m > 59 || s > 59)
            return std::nullopt;
        return qint64(h) * 3600 + m * 60 + s;
    }

private:
    char m_separator = 0;
};

// The month text of a date, made once per month rather than once per line.
class MonthTexts {
public:
    explicit MonthTexts(const platform::FormatSettings& settings) : m_settings(settings) {}
    const QString& of(int year, int month) {
        if (year != m_year || month != m_month) {
            m_year = year;
            m_month = month;
            m_text = platform::monthYearText(platform::encodeDate(year, month, 1), m_settings);
        }
        return m_text;
    }

private:
    const platform::FormatSettings& m_settings;
    int m_year = 0;
    int m_month = 0;
    QString m_text;
};

// The year and month of a day text of the form the program writes: three numbers of one to four
// digits, the date separator between them, one blank after. Anything else, and any date that
// does not exist, is left to the general date parse, which also gives the error quoting the text.
class DayReader {
public:
    DayReader(const platform::FormatSettings& settings, int currentYear)
        : m_first(settings.shortDate.value(0).field), m_century(currentYear - currentYear % 100) {
        const QChar sep = settings.dateSeparator;
        if (sep.unicode() < 0x80 && sep != QLatin1Char(' ') && !sep.isDigit())
            m_separator = char(sep.unicode());
    }

    bool yearMonth(QByteArrayView day, int& year, int& month) const {
        if (!m_separator || day.size() < 6 || day.back() != ' ')
            return false;
        int numbers[3];
        qsizetype at = 0;
        const qsizetype end = day.size() - 1;
        for (int k = 0; k < 3; ++k) {
            int value = 0;
            const qsizetype from = at;
            while (at < end && at - from < 4 && isDigit(day[at]))
                value = value * 10 + (day[at++] - '0');
            if (at == from)
                return false;
            numbers[k] = value;
            if (k < 2 && (at >= end || day[at++] != m_separator))
                return false;
        }
        if (at != end)
            return false;
        using Field = platform::FormatSettings::Field;
        int d;
        if (m_first == Field::Day)
            d = numbers[0], month = numbers[1], year = numbers[2];
        else if (m_first == Field::Year)
            year = numbers[0], month = numbers[1], d = numbers[2];
        else
            month = numbers[0], d = numbers[1], year = numbers[2];
        if (year <= 99)
            year += m_century;
        return year >= 1 && year <= 9999 && QDate::isValid(year, month, d);
    }

private:
    platform::FormatSettings::Field m_first;
    int m_century;
    char m_separator = 0;
};

} // namespace

QString dayTotalText(qint64 seconds, const platform::FormatSettings& settings) {
    QString text;
    // 86399 seconds give 23:59:59 with the separator of the settings, 90000 give 25:00:00 with
    // colons.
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
    const ClockFieldReader clockField(settings);
    const DayReader dayReader(settings, currentYear);
    MonthTexts monthTexts(settings);

    HistoryMonthNode* month = nullptr;
    HistoryDayNode* day = nullptr;
    qint64 daySeconds = 0;
    qint64 monthSeconds = 0;
    QString previousMonth;
    // The previous day's text; while it is ASCII, its bytes are enough: a line of the same day is
    // then known by its bytes alone, and neither decoded nor parsed again.
    QString previousDay;
    QByteArrayView previousDayBytes;
    bool previousDayAscii = false;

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
        if (stopped)
            return;
        try {
            const QByteArrayView dayPart = dayBytes(bytes);
            const bool ascii = isAscii(dayPart);
            bool sameDay = false;
            QString dayText;
            if (ascii && previousDayAscii) {
                sameDay = i > 0 && dayPart == previousDayBytes;
                if (!sameDay) {
                    // Room for the total, so that closing the day appends in place.
                    dayText.reserve(dayPart.size() + 16);
                    dayText.append(QLatin1StringView(dayPart.data(), dayPart.size()));
                }
            } else {
                const QString line = lines.at(i);
                dayText = line.left(line.indexOf(QLatin1Char(' ')) + 1);
                const QString before = previousDayAscii ? QString::fromLatin1(previousDayBytes) : previousDay;
                sameDay = i > 0 && dayText == before;
            }

            if (!sameDay) {
                int year, monthOfYear;
                if (!ascii || !dayReader.yearMonth(dayPart, year, monthOfYear)) {
                    int dayOfMonth;
                    platform::decodeDate(platform::parseDate(dayText, settings, currentYear), year, monthOfYear,
                                         dayOfMonth);
                }
                const QString& monthText = monthTexts.of(year, monthOfYear);
                if (i == 0 || monthText != previousMonth) {
                    if (i > 0) {
                        closeDay();
                        closeMonth();
                    }
                    tree.months.append(HistoryMonthNode{monthText, 0, {}});
                    month = &tree.months.last();
                    month->days.reserve(31);
                    previousMonth = monthText;
                    day = nullptr;
                }
                if (day)
                    closeDay();
                previousDayAscii = ascii;
                previousDayBytes = dayPart;
                previousDay = ascii ? QString() : dayText;
                month->days.append(HistoryDayNode{std::move(dayText), 0, 0});
                day = &month->days.last();
            }

            ++day->lines;
            if (const auto seconds = clockField.seconds(bytes, dayPart.isEmpty() ? 0 : dayPart.size() - 1)) {
                daySeconds += *seconds;
            } else if (const auto longer = longDurationSeconds(lines.at(i), settings.timeSeparator)) {
                daySeconds += *longer; // a connection of a day or more
            } else {
                const platform::TDateTime time = platform::parseTime(GetDayTime(lines.at(i)), settings);
                daySeconds += std::llround(time * 86400.0);
            }
        } catch (const platform::ConvertError& error) {
            tree.errorLine = i + 1;
            tree.error = QStringLiteral("%1. File \"%2\", line %3.")
                             .arg(error.message(), fileName, QString::number(tree.errorLine));
            stopped = true;
        }
    });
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

// Searches the whole list, so a day that comes back after another one gives the lines of all its
// runs, possibly more than the node's own count.
QList<qsizetype> dayLines(const HistoryLineList& lines, const QString& nodeText) {
    QList<qsizetype> found;
    const QString key = FindMot(nodeText);
    const QByteArray keyBytes = key.toUtf8();
    const bool keyAscii = isAscii(keyBytes);
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArrayView bytes = lines.bytesAt(i);
        const QByteArrayView dayPart = dayBytes(bytes);
        const QByteArrayView lineKey = dayPart.isEmpty() ? dayPart : dayPart.chopped(1);
        if (isAscii(lineKey)) {
            if (keyAscii && lineKey == QByteArrayView(keyBytes))
                found.append(i);
            // The bytes decide alone here: an ASCII key cannot equal one with other characters, so
            // the line need not be decoded.
            continue;
        }
        // The same text can stand in different bytes: "é" is one byte in a Latin-1 line but two in
        // the UTF-8 key, so the decoded texts are compared.
        if (FindMot(lines.at(i)) == key)
            found.append(i);
    }
    return found;
}

} // namespace history
