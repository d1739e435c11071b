// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTime.h"

#include "platform/Errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <optional>

namespace platform {

namespace {

// QDate(1899, 12, 30).toJulianDay(), as a constant: computed at start-up, it was still 0 for a
// date made at the start-up of another file, which came out as a Julian day.
constexpr qint64 EpochJulianDay = 2415019;
// Integer counterpart of MSecsPerDay: dividing rounded milliseconds by it, or taking the
// remainder, stays exact.
constexpr qint64 MsPerDay = 86400000;

// Runs of one letter in a Qt date or time format, quoted literals skipped.
struct Token {
    QChar letter;
    int count;
    // Index of the run's first letter, so position + count is the character just after the run.
    int position;
};

// Cuts the format into runs of one repeated character and keeps the runs of letters: "d/MM/yyyy"
// gives d once at 0, M twice at 2 and y four times at 5.
QList<Token> tokenize(const QString& format) {
    QList<Token> tokens;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'')) {
            const int close = format.indexOf(QLatin1Char('\''), i + 1);
            // A quote that is not closed takes the rest of the format with it; a doubled quote is
            // passed over as an empty literal.
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        int j = i;
        while (j < format.size() && format.at(j) == c)
            ++j;
        if (c.isLetter())
            tokens.append({c, j - i, i});
        i = j;
    }
    return tokens;
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

FormatSettings FormatSettings::fromLocale(const QLocale& locale) {
    FormatSettings s;

    for (const Token& t : tokenize(locale.dateFormat(QLocale::ShortFormat))) {
        auto has = [&s](Field f) {
            for (const DatePart& p : s.shortDate)
                if (p.field == f)
                    return true;
            return false;
        };
        // Three or more d's stand for a weekday name in Qt's notation, so they give no day number.
        // A field that turns up twice keeps its first place.
        if (t.letter == QLatin1Char('d') && t.count <= 2 && !has(Field::Day))
            s.shortDate.append({Field::Day, t.count});
        else if (t.letter == QLatin1Char('M') && !has(Field::Month))
            s.shortDate.append({Field::Month, t.count >= 2 ? 2 : 1}); // a month name becomes its number
        else if (t.letter == QLatin1Char('y') && !has(Field::Year))
            s.shortDate.append({Field::Year, t.count <= 2 ? 2 : 4});
    }
    // A form that leaves a field out still has to read back as a whole date.
    for (Field f : {Field::Month, Field::Day, Field::Year}) {
        bool present = false;
        for (const DatePart& p : s.shortDate)
            present = present || p.field == f;
        if (!present)
            s.shortDate.append({f, f == Field::Year ? 4 : 1});
    }

    const QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    const QList<Token> timeTokens = tokenize(timeFormat);
    int hourIndex = -1;
    int designatorIndex = -1;
    QChar hourLetter;
    for (int i = 0; i < timeTokens.size(); ++i) {
        const Token& t = timeTokens.at(i);
        if ((t.letter == QLatin1Char('h') || t.letter == QLatin1Char('H')) && hourIndex < 0) {
            hourIndex = i;
            hourLetter = t.letter;
            s.hourLeadingZero = t.count >= 2;
            // The separator is what stands between the hour and the minutes.
            const int after = t.position + t.count;
            // A letter, digit, blank or quote after the hour does not serve as a separator, and
            // the default colon then stays.
            if (after < timeFormat.size() && !timeFormat.at(after).isLetterOrNumber() &&
                !timeFormat.at(after).isSpace() && timeFormat.at(after) != QLatin1Char('\''))
                s.timeSeparator = timeFormat.at(after);
        } else if ((t.letter == QLatin1Char('A') || t.letter == QLatin1Char('a')) && designatorIndex < 0) {
            designatorIndex = i;
        }
    }
    // In Qt's notation h counts to 12 only when a designator is present, and H counts to 23 even
    // beside one, so both conditions are needed.
    s.twelveHour = designatorIndex >= 0 && hourLetter == QLatin1Char('h');
    // Token order is text order: "AP h:mm:ss" yields A, P, h, which puts the designator at 0 and
    // the hour at 2.
    s.designatorFirst = s.twelveHour && designatorIndex < hourIndex;
    s.amDesignator = locale.amText();
    s.pmDesignator = locale.pmText();
    // Month m lands at index m - 1, which is how monthYearText and longMonthName look it up.
    for (int m = 1; m <= 12; ++m)
        s.longMonthNames.append(locale.standaloneMonthName(m, QLocale::LongFormat));
    return s;
}

QString FormatSettings::shortDateFormat() const {
    QStringList parts;
    for (const DatePart& p : shortDate) {
        const QChar letter = p.field == Field::Day     ? QLatin1Char('d')
                             : p.field == Field::Month ? QLatin1Char('M')
                                                       : QLatin1Char('y');
        parts.append(QString(p.width, letter));
    }
    return parts.join(dateSeparator);
}

QString FormatSettings::longTimeFormat() const {
    const QString hour = twelveHour ? (hourLeadingZero ? QStringLiteral("hh") : QStringLiteral("h"))
                                    : (hourLeadingZero ? QStringLiteral("HH") : QStringLiteral("H"));
    QString time = hour + timeSeparator + QStringLiteral("mm") + timeSeparator + QStringLiteral("ss");
    if (!twelveHour)
        return time;
    return designatorFirst ? QStringLiteral("AP ") + time : time + QStringLiteral(" AP");
}

// A local static, so the system locale is read at the first call and not during start-up. The
// reference is to the live object: what setFormatSettings assigns is seen by every later use.
FormatSettings& formatSettings() {
    static FormatSettings settings = FormatSettings::fromLocale(QLocale::system());
    return settings;
}

void setFormatSettings(const FormatSettings& settings) {
    formatSettings() = settings;
}

TDateTime encodeDate(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid())
        throw ConvertError(QStringLiteral("%1-%2-%3 is not a valid date").arg(year).arg(month).arg(day));
    // Days from the epoch: 1900-01-01 has Julian day 2415021 and so gives 2.0.
    return double(date.toJulianDay() - EpochJulianDay);
}

// Does no range check of its own; tryParseTime checks its numbers before calling. 18:00:00 is
// 64800000 ms, which gives 0.75.
TDateTime encodeTime(int hour, int minute, int second, int msec) {
    return (((hour * 60 + minute) * 60 + second) * 1000.0 + msec) / MSecsPerDay;
}

// Whole days plus the fraction of the day: 1900-01-01 06:00 gives 2.25.
TDateTime fromQDateTime(const QDateTime& local) {
    return double(local.date().toJulianDay() - EpochJulianDay) + local.time().msecsSinceStartOfDay() / MSecsPerDay;
}

void decodeDate(TDateTime value, int& year, int& month, int& day) {
    // Rounding to the millisecond may carry into the next day, as it does for the time part.
    const qint64 ms = std::llround(value * MSecsPerDay);
    // The division truncates towards zero, so a negative value takes its day from the whole part:
    // -1.25 is -108000000 ms, day -1, which is 1899-12-29.
    QDate::fromJulianDay(EpochJulianDay + ms / MsPerDay).getDate(&year, &month, &day);
}

// The sign goes before the remainder is taken, in step with decodeDate: -1.25 and 1.25 both give
// 21600000, six in the morning. For a difference between two moments this means whole days are
// lost.
qint64 timeOfDayMsecs(TDateTime value) {
    return std::llabs(std::llround(value * MSecsPerDay)) % MsPerDay;
}

QString dateText(TDateTime value) {
    const FormatSettings& s = formatSettings();
    int year, month, day;
    decodeDate(value, year, month, day);
    QStringList parts;
    for (const FormatSettings::DatePart& p : s.shortDate) {
        switch (p.field) {
        case FormatSettings::Field::Day:
            parts.append(p.width == 2 ? twoDigits(day) : QString::number(day));
            break;
        case FormatSettings::Field::Month:
            parts.append(p.width == 2 ? twoDigits(month) : QString::number(month));
            break;
        case FormatSettings::Field::Year:
            // Year 2024 gives "24" at width 2; at width 4 a short year is padded, so 987 gives
            // "0987".
            parts.append(p.width == 2 ? twoDigits(year % 100)
                                      : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0')));
            break;
        }
    }
    return parts.join(s.dateSeparator);
}

QString longTimeText(TDateTime value) {
    const FormatSettings& s = formatSettings();
    // Fractions of a second are cut off, not rounded, so 23:59:59.900 stays 23:59:59.
    const qint64 secs = timeOfDayMsecs(value) / 1000;
    int hour = int(secs / 3600);
    const int minute = int(secs / 60 % 60);
    const int second = int(secs % 60);
    QString designator;
    if (s.twelveHour) {
        // Has to be chosen before the hour is reduced below, since 13 and 1 look alike afterwards.
        designator = hour < 12 ? s.amDesignator : s.pmDesignator;
        // Hour 0 becomes 12, 12 stays 12 and 13 becomes 1.
        hour %= 12;
        if (hour == 0)
            hour = 12;
    }
    QString time = (s.hourLeadingZero ? twoDigits(hour) : QString::number(hour)) + s.timeSeparator + twoDigits(minute) +
                   s.timeSeparator + twoDigits(second);
    // A locale without designator texts gets the bare time, with no stray blank.
    if (!s.twelveHour || designator.isEmpty())
        return time;
    return s.designatorFirst ? designator + QLatin1Char(' ') + time : time + QLatin1Char(' ') + designator;
}

QString dateTimeText(TDateTime value) {
    const QString date = dateText(value);
    // Compared in whole seconds, as longTimeText prints them: 400 ms past midnight still counts as
    // midnight and gives the date alone.
    if (timeOfDayMsecs(value) / 1000 == 0)
        return date;
    return date + QLatin1Char(' ') + longTimeText(value);
}

QString clockText(TDateTime value) {
    return clockText(value, formatSettings());
}

// Takes nothing but the separator from the settings: the hour is always two digits on the 24-hour
// clock, whatever the locale's style. A value of 1.5 gives 12:00:00.
QString clockText(TDateTime value, const FormatSettings& settings) {
    const QChar sep = settings.timeSeparator;
    const qint64 secs = timeOfDayMsecs(value) / 1000;
    return twoDigits(int(secs / 3600)) + sep + twoDigits(int(secs / 60 % 60)) + sep + twoDigits(int(secs % 60));
}

QString monthYearText(TDateTime value) {
    return monthYearText(value, formatSettings());
}

QString monthYearText(TDateTime value, const FormatSettings& settings) {
    int year, month, day;
    decodeDate(value, year, month, day);
    // value() returns an empty string when the list has no such index, so settings without month
    // names do not fail here. March 2007 takes index 2 and ends in "07".
    return settings.longMonthNames.value(month - 1) + QLatin1Char(' ') + twoDigits(year % 100);
}

int dayOfMonth(TDateTime value) {
    int year, month, day;
    decodeDate(value, year, month, day);
    return day;
}

QString longMonthName(TDateTime value) {
    int year, month, day;
    decodeDate(value, year, month, day);
    return formatSettings().longMonthNames.value(month - 1);
}

int fourDigitYear(TDateTime value) {
    int year, month, day;
    decodeDate(value, year, month, day);
    return year;
}

namespace {

// A cursor over the text being parsed.
class Scanner {
public:
    explicit Scanner(const QString& text) : m_text(text) {}

    void skipBlanks() {
        while (m_pos < m_text.size() && m_text.at(m_pos) == QLatin1Char(' '))
            ++m_pos;
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    // Steps past blanks first. On a mismatch those blanks stay consumed but the character does
    // not, so the caller can try something else at the same place.
    bool take(QChar c) {
        skipBlanks();
        if (m_pos < m_text.size() && m_text.at(m_pos) == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Up to four decimal digits.
    std::optional<int> number() {
        skipBlanks();
        int value = 0;
        int digits = 0;
        // The limit of four keeps the value at 9999 or less. A fifth digit is left in the text, so
        // "20245" stops before the 5 and the parser's next check refuses it.
        while (digits < 4 && m_pos < m_text.size() && m_text.at(m_pos) >= QLatin1Char('0') &&
               m_text.at(m_pos) <= QLatin1Char('9')) {
            value = value * 10 + (m_text.at(m_pos).unicode() - '0');
            ++m_pos;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
        return value;
    }
    // The morning or afternoon designator: 0 none, 1 morning, 2 afternoon.
    int designator(const FormatSettings& s) {
        skipBlanks();
        // Morning and afternoon words alternate, so an even index means morning and an odd one
        // afternoon. The locale's own words are tried before the English ones.
        const QString candidates[] = {s.amDesignator, s.pmDesignator, QStringLiteral("AM"), QStringLiteral("PM")};
        for (int i = 0; i < 4; ++i) {
            const QString& word = candidates[i];
            // An empty word is skipped because every text starts with it, which would report a
            // designator that is not there.
            if (!word.isEmpty() && QStringView(m_text).mid(m_pos).startsWith(word, Qt::CaseInsensitive)) {
                m_pos += int(word.size());
                return i % 2 == 0 ? 1 : 2;
            }
        }
        return 0;
    }

private:
    // Held by reference, so the text must outlive the scanner; both parsers pass their own
    // parameter.
    const QString& m_text;
    qsizetype m_pos = 0;
};

} // namespace

// Accepts two or three numbers split by the date separator, blanks allowed around them. Gives
// nothing for a text that does not fit or a day that does not exist.
std::optional<TDateTime> tryParseDate(const QString& text, const FormatSettings& s, int currentYear) {
    Scanner scan(text);
    const auto n1 = scan.number();
    if (!n1 || !scan.take(s.dateSeparator))
        return std::nullopt;
    const auto n2 = scan.number();
    if (!n2)
        return std::nullopt;
    std::optional<int> n3;
    // The third number is optional even after a separator, and one more separator may follow it:
    // "1/2/" is read as two numbers and "1/2/24/" as three.
    if (scan.take(s.dateSeparator)) {
        n3 = scan.number();
        if (n3)
            scan.take(s.dateSeparator);
    }
    scan.skipBlanks();
    if (!scan.atEnd())
        return std::nullopt;

    // The first field alone picks the order: day-month-year, year-month-day or month-day-year.
    const FormatSettings::Field first = s.shortDate.value(0).field;
    int year, month, day;
    if (n3) {
        if (first == FormatSettings::Field::Day) {
            day = *n1, month = *n2, year = *n3;
        } else if (first == FormatSettings::Field::Year) {
            year = *n1, month = *n2, day = *n3;
        } else {
            month = *n1, day = *n2, year = *n3;
        }
        // With currentYear 2024, 24 becomes 2024 and 99 becomes 2099.
        if (year <= 99)
            year += currentYear - currentYear % 100;
    } else {
        year = currentYear;
        // With two numbers, a form that starts with the year is read month first, like one that
        // starts with the month.
        if (first == FormatSettings::Field::Day)
            day = *n1, month = *n2;
        else
            month = *n1, day = *n2;
    }
    // Checked before encodeDate, which would throw on an impossible date instead of giving
    // nothing.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return encodeDate(year, month, day);
}

std::optional<TDateTime> tryParseTime(const QString& text, const FormatSettings& s) {
    Scanner scan(text);
    // The designator may stand before the time or after it; the second look below happens only if
    // this one finds none. In "PM 3 AM" the last word is therefore left over and the text is
    // refused.
    int designator = scan.designator(s);
    const auto hours = scan.number();
    if (!hours)
        return std::nullopt;
    int minutes = 0;
    int seconds = 0;
    // Minutes and seconds may be left out, so "7 PM" is 19:00:00, but a separator must be followed
    // by a number.
    if (scan.take(s.timeSeparator)) {
        const auto m = scan.number();
        if (!m)
            return std::nullopt;
        minutes = *m;
        if (scan.take(s.timeSeparator)) {
            const auto sec = scan.number();
            if (!sec)
                return std::nullopt;
            seconds = *sec;
        }
    }
    if (designator == 0)
        designator = scan.designator(s);
    scan.skipBlanks();
    if (!scan.atEnd())
        return std::nullopt;

    int hour = *hours;
    if (designator != 0) {
        if (hour < 1 || hour > 12)
            return std::nullopt;
        // Twelve counts as hour 0 of its half day: 12 AM becomes 0 and 12 PM becomes 0 + 12 = 12.
        if (hour == 12)
            hour = 0;
        if (designator == 2)
            hour += 12;
    }
    // Checked after the conversion to 24 hours; 24:00 is refused.
    if (hour > 23 || minutes > 59 || seconds > 59)
        return std::nullopt;
    return encodeTime(hour, minutes, seconds);
}

std::optional<TDateTime> tryParseDate(const QString& text, int currentYear) {
    return tryParseDate(text, formatSettings(), currentYear);
}

std::optional<TDateTime> tryParseTime(const QString& text) {
    return tryParseTime(text, formatSettings());
}

namespace {

// Marked noreturn so that parseDate can end in this call without a return value.
[[noreturn]] void badDate(const QString& text) {
    throw ConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
}

[[noreturn]] void badTime(const QString& text) {
    throw ConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
}

} // namespace

TDateTime parseDate(const QString& text, const FormatSettings& settings, int currentYear) {
    if (const auto date = tryParseDate(text, settings, currentYear))
        return *date;
    badDate(text);
}

TDateTime parseDate(const QString& text, int currentYear) {
    return parseDate(text, formatSettings(), currentYear);
}

TDateTime parseTime(const QString& text, const FormatSettings& settings) {
    if (const auto time = tryParseTime(text, settings))
        return *time;
    badTime(text);
}

TDateTime parseTime(const QString& text) {
    return parseTime(text, formatSettings());
}

} // namespace platform
