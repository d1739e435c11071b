// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

class QDateTime;

namespace platform {

// A date-time: days since 1899-12-30 midnight, the fraction being the time of day.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;

// The user's date and time forms, read once from the locale.
struct FormatSettings {
    enum class Field { Day, Month, Year };
    struct DatePart {
        Field field;
        int width; // day and month: 1 (no leading zero) or 2; year: 2 or 4
    };

    QList<DatePart> shortDate; // always the three fields, in the locale's order
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');
    bool hourLeadingZero = true;
    bool twelveHour = false;
    bool designatorFirst = false;
    QString amDesignator;
    QString pmDesignator;
    QStringList longMonthNames; // January ... December

    // The short date form keeps the locale's order and widths but is always numeric; the long
    // time form keeps the hour style and the designator and drops any time-zone letter.
    static FormatSettings fromLocale(const QLocale& locale);

    // For messages and tests: the short date form in Qt's notation, e.g. "M/d/yy".
    QString shortDateFormat() const;
    // The long time form in Qt's notation, e.g. "h:mm:ss AP".
    QString longTimeFormat() const;
};

// The process-wide format settings, read from QLocale::system() on first use.
FormatSettings& formatSettings();
void setFormatSettings(const FormatSettings& settings);

TDateTime encodeDate(int year, int month, int day);
TDateTime encodeTime(int hour, int minute, int second, int msec = 0);
TDateTime fromQDateTime(const QDateTime& local);
void decodeDate(TDateTime value, int& year, int& month, int& day);
// Time of day of the value rounded to the millisecond: 0 .. 86399999.
qint64 timeOfDayMsecs(TDateTime value);

// The date in the short date form.
QString dateText(TDateTime value);
// The time of day in the long time form.
QString longTimeText(TDateTime value);
// The date, then one blank and the long time unless the time is midnight to the second.
QString dateTimeText(TDateTime value);
// hh:mm:ss of the time of day of the absolute value, with the locale's time separator.
QString clockText(TDateTime value);
QString clockText(TDateTime value, const FormatSettings& settings);
// "mmmm yy": the full month name, a blank, the last two digits of the year.
QString monthYearText(TDateTime value);
QString monthYearText(TDateTime value, const FormatSettings& settings);
int dayOfMonth(TDateTime value);
QString longMonthName(TDateTime value);
int fourDigitYear(TDateTime value);

// Read the texts back; both raise ConvertError quoting the text. `currentYear` is the year a
// two-number date falls in and whose century a two-digit year is in: the caller reads it from its
// clock (platform/Clock.h), once for many dates.
TDateTime parseDate(const QString& text, int currentYear);
TDateTime parseTime(const QString& text);
// The same under the format settings given rather than the process's.
TDateTime parseDate(const QString& text, const FormatSettings& settings, int currentYear);
TDateTime parseTime(const QString& text, const FormatSettings& settings);
// The same giving nothing instead, for callers that try many texts.
std::optional<TDateTime> tryParseDate(const QString& text, int currentYear);
std::optional<TDateTime> tryParseTime(const QString& text);
std::optional<TDateTime> tryParseDate(const QString& text, const FormatSettings& settings, int currentYear);
std::optional<TDateTime> tryParseTime(const QString& text, const FormatSettings& settings);

} // namespace platform
