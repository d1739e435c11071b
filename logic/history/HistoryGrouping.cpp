// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryGrouping.h"

#include "logic/history/ByteScan.h"
#include "logic/history/HistoryFile.h"

#include "platform/Errors.h"

#include <QDate>

#include <cmath>
#include <optional>

namespace history {

namespace {

using scan::dayBytes;
using scan::isAscii;

qsizetype separatorAt(QByteArrayView line, qsizetype from) {
    return scan::findTwoBlanks(line.data(), from, line.size());
}

int twoDigits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The duration field of the line in seconds, when it is the clock text the program writes;
// anything else is left to the general time parse, which also gives the error quoting the text.
// `from`: where the first separator may start, at the line's first blank at the earliest.
std::optional<qint64> clockFieldSeconds(QByteArrayView line, qsizetype from, char separator) {
    if (!separator)
        return std::nullopt;
    const qsizetype first = separatorAt(line, from);
    if (first < 0)
        return std::nullopt;
    const qsizetype second = separatorAt(line, first + 2);
    if (second < 0 || line.size() - (second + 2) < 8)
        return std::nullopt;
    const char* p = line.data() + second + 2;
    if (!isDigit(p[0]) || !isDigit(p[1]) || p[2] != separator || !isDigit(p[3]) || !isDigit(p[4]) ||
        p[5] != separator || !isDigit(p[6]) || !isDigit(p[7]))
        return std::nullopt;
    const int h = twoDigits(p), m = twoDigits(p + 3), s = twoDigits(p + 6);
    if (h > 23 || m > 59 || s > 59)
        return std::nullopt;
    return qint64(h) * 3600 + m * 60 + s;
}

// The date of a day text of the form the program writes: three numbers of one to four digits,
// the date separator between them, one blank after. Anything else, and any date that does not
// exist, is left to the general date parse, which also gives the error quoting the text.
bool readDay(QByteArrayView day, char separator, platform::FormatSettings::Field first, int century, int& year,
             int& month, int& dayOfMonth) {
    if (!separator || day.size() < 6 || day.back() != ' ')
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
        if (k < 2 && (at >= end || day[at++] != separator))
            return false;
    }
    if (at != end)
        return false;
    using Field = platform::FormatSettings::Field;
    if (first == Field::Day)
        dayOfMonth = numbers[0], month = numbers[1], year = numbers[2];
    else if (first == Field::Year)
        year = numbers[0], month = numbers[1], dayOfMonth = numbers[2];
    else
        month = numbers[0], dayOfMonth = numbers[1], year = numbers[2];
    if (year <= 99)
        year += century;
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, dayOfMonth);
}

// The time separator of the clock text the program writes, when the fast reading can take it;
// 0 leaves every duration to the general parse.
char clockSeparator(const platform::FormatSettings& settings) {
    const QChar time = settings.timeSeparator;
    // A designator that could start with a digit would change what the general parse reads.
    const auto digitFirst = [](const QString& word) { return !word.isEmpty() && word.at(0).isDigit(); };
    if (time.unicode() < 0x80 && time != QLatin1Char(' ') && !time.isDigit() && !digitFirst(settings.amDesignator) &&
        !digitFirst(settings.pmDesignator))
        return char(time.unicode());
    return 0;
}

} // namespace

qint64 durationSeconds(QByteArrayView line, const platform::FormatSettings& settings) {
    const QByteArrayView dayPart = dayBytes(line);
    if (const auto seconds =
            clockFieldSeconds(line, dayPart.isEmpty() ? 0 : dayPart.size() - 1, clockSeparator(settings)))
        return *seconds;
    const QString text = decodeLine(line);
    if (const auto longer = longDurationSeconds(text, settings.timeSeparator))
        return *longer; // a connection of a day or more
    return std::llround(platform::parseTime(GetDayTime(text), settings) * 86400.0);
}

std::optional<platform::TDateTime> quickLineDate(QByteArrayView line, const platform::FormatSettings& settings,
                                                 int currentYear) {
    const QChar date = settings.dateSeparator;
    if (date.unicode() >= 0x80 || date == QLatin1Char(' ') || date.isDigit())
        return std::nullopt;
    const QByteArrayView dayPart = dayBytes(line);
    int year, month, dayOfMonth;
    if (!isAscii(dayPart) || !readDay(dayPart, char(date.unicode()), settings.shortDate.value(0).field,
                                      currentYear - currentYear % 100, year, month, dayOfMonth))
        return std::nullopt;
    return platform::encodeDate(year, month, dayOfMonth);
}

// The lines come one by one through read(); the list itself is not kept.
HistoryGrouping::HistoryGrouping(const HistoryLineList& /*lines*/, const platform::FormatSettings& settings,
                                 int currentYear)
    : m_settings(settings), m_currentYear(currentYear), m_firstField(settings.shortDate.value(0).field),
      m_century(currentYear - currentYear % 100) {
    m_timeSeparator = clockSeparator(settings);
    const QChar date = settings.dateSeparator;
    if (date.unicode() < 0x80 && date != QLatin1Char(' ') && !date.isDigit())
        m_dateSeparator = char(date.unicode());
}

GroupedLine& HistoryGrouping::read(qsizetype, QByteArrayView bytes) {
    GroupedLine& line = m_line;
    line.dayRead = line.newMonth = line.newDay = false;
    line.seconds = 0;
    if (!line.error.isEmpty())
        line.error.clear();
    try {
        const QByteArrayView dayPart = dayBytes(bytes);
        const bool ascii = isAscii(dayPart);
        bool sameDay = false;
        QString dayText;
        if (ascii && m_previousDayAscii) {
            sameDay = m_anyTaken && dayPart == m_previousDayBytes;
            if (!sameDay && m_asciiDayTexts) {
                // Room for the total, so that the tree appends it in place.
                dayText.reserve(dayPart.size() + 16);
                dayText.append(QLatin1StringView(dayPart.data(), dayPart.size()));
            }
        } else {
            const QString text = decodeLine(bytes);
            dayText = text.left(text.indexOf(QLatin1Char(' ')) + 1);
            const QString before = m_previousDayAscii ? QString::fromLatin1(m_previousDayBytes) : m_previousDay;
            sameDay = m_anyTaken && dayText == before;
        }

        if (!sameDay) {
            int year, month, dayOfMonth;
            if (!ascii || !readDay(dayPart, m_dateSeparator, m_firstField, m_century, year, month, dayOfMonth)) {
                if (dayText.isEmpty())
                    dayText = QString::fromLatin1(dayPart);
                platform::decodeDate(platform::parseDate(dayText, m_settings, m_currentYear), year, month, dayOfMonth);
            }
            if (year != m_textYear || month != m_textMonth) {
                m_textYear = year;
                m_textMonth = month;
                m_text = platform::monthYearText(platform::encodeDate(year, month, 1), m_settings);
            }
            line.newMonth = !m_anyTaken || m_text != m_previousMonth;
            if (line.newMonth)
                line.monthText = m_text;
            line.newDay = true;
            line.dayText = std::move(dayText);
            line.dayBytes = ascii ? dayPart : QByteArrayView();
            line.year = year;
            line.month = month;
            line.day = dayOfMonth;
        }
        line.dayRead = true;

        if (const auto seconds =
                clockFieldSeconds(bytes, dayPart.isEmpty() ? 0 : dayPart.size() - 1, m_timeSeparator)) {
            line.seconds = *seconds;
        } else if (const auto longer = longDurationSeconds(decodeLine(bytes), m_settings.timeSeparator)) {
            line.seconds = *longer; // a connection of a day or more
        } else {
            const platform::TDateTime time = platform::parseTime(GetDayTime(decodeLine(bytes)), m_settings);
            line.seconds = std::llround(time * 86400.0);
        }

        m_anyTaken = true;
        if (line.newMonth)
            m_previousMonth = line.monthText;
        if (line.newDay) {
            m_previousDayAscii = ascii;
            m_previousDayBytes = dayPart;
            m_previousDay = ascii ? QString() : line.dayText;
        }
    } catch (const platform::ConvertError& error) {
        line.error = error.message();
    }
    return line;
}

} // namespace history
