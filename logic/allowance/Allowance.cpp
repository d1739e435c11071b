// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/Allowance.h"

#include "platform/storage/Profile.h"
#include "platform/storage/RegularFile.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace allowance {

// Turns the texts of the settings file's allowance section into checked numbers and collects a
// problem for each text it cannot use. Control runs from readAllowance, which loads the file,
// through allowanceFromProfile, which picks out the four values, to parseAllowance, which leaves
// time and data to parsers of their own and checks the day and the percentages itself. One bad
// value does not spoil the others: its field keeps its default, and the problem tells the user so.
// Nothing is kept between calls.
const QString AllowanceSection = QStringLiteral("Allowance");

namespace {

const QString TimeKey = QStringLiteral("Time");
const QString DataKey = QStringLiteral("Data");
const QString ResetDayKey = QStringLiteral("ResetDay");
const QString WarnKey = QStringLiteral("Warn");

// Far beyond any line's period, and small enough that every sum and product stays in range.
constexpr std::int64_t MaxSeconds = std::int64_t(1) << 40;
constexpr std::int64_t MaxBytes = std::int64_t(1) << 60;
constexpr int MaxPercent = 1000;
// As the settings file's own reader allows.
constexpr qint64 MaxProfileBytes = 16 * 1024 * 1024;

// Only ASCII digits pass, so signs, blanks and other scripts' digits are refused before toInt sees
// them. The empty check is needed because all_of is true for an empty range.
bool allDigits(QStringView text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

QString AllowanceProblem::text() const {
    // The texts go in with one arg call, so a "%1" inside the user's value is not taken for a
    // placeholder.
    QString text = QStringLiteral("Monitor.ini, [%1] %2 = \"%3\": %4.")
                       .arg(section.isEmpty() ? AllowanceSection : section, key, value, why);
    // The value as it stands, but a control character in it (a NUL would end the message where
    // it is printed, an escape would steer the terminal) shows as the replacement character.
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return text;
}

ParsedValue parseAllowanceTime(const QString& text) {
    // Empty parts are kept, so "1::30" has three parts and fails on its empty middle one.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3 || !allDigits(parts[0]) || !allDigits(parts[1]) || !allDigits(parts[2]))
        return {0, QStringLiteral("not a time of the form hh:mm:ss")};
    if (parts[1].size() != 2 || parts[1].toInt() > 59)
        return {0, QStringLiteral("the minutes are not 00 to 59")};
    if (parts[2].size() != 2 || parts[2].toInt() > 59)
        return {0, QStringLiteral("the seconds are not 00 to 59")};
    bool ok = false;
    const qint64 hours = parts[0].toLongLong(&ok);
    // The length is tested before the product: nine digits times 3600 is below 3.6e12, far inside
    // 64 bits.
    if (!ok || parts[0].size() > 9 || hours * 3600 > MaxSeconds)
        return {0, QStringLiteral("more hours than any period has")};
    // "40:30:15" gives 144000 + 1800 + 15 = 145815.
    const std::int64_t seconds = hours * 3600 + parts[1].toInt() * 60 + parts[2].toInt();
    // A limit of zero would count as reached at every share from the start.
    if (seconds == 0)
        return {0, QStringLiteral("no time at all")};
    return {seconds, {}};
}

ParsedValue parseAllowanceData(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]+)(?:\\.([0-9]+))? ?([kKMGT]?)B?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {0, QStringLiteral("not a number of bytes such as 10G, 750M or 123456789")};
    int power = 0;
    // Without a suffix the capture is empty and has no first character; the blank stands in and
    // leaves the power at 0.
    switch (match.captured(3).isEmpty() ? u' ' : match.captured(3).at(0).toUpper().unicode()) {
    case u'K':
        power = 3;
        break;
    case u'M':
        power = 6;
        break;
    case u'G':
        power = 9;
        break;
    case u'T':
        power = 12;
        break;
    default:
        break;
    }
    const QString whole = match.captured(1);
    QString fraction = match.captured(2);
    // Trailing zeros of the fraction say nothing; what is left must fit the suffix's digits.
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    // "1.5k" is 1500 bytes, but "1.2345k" would need a part of a byte. This also keeps the padding
    // count below from going negative.
    if (fraction.size() > power)
        return {0, QStringLiteral("not a whole number of bytes")};
    // Joined as text, so no floating point rounds it: "1.5G" is "1", "5" and eight zeros,
    // 1500000000.
    const QString digits = whole + fraction + QString(power - fraction.size(), QLatin1Char('0'));
    QString significant = digits;
    while (significant.size() > 1 && significant.startsWith(QLatin1Char('0')))
        significant.remove(0, 1);
    bool ok = false;
    // Eighteen digits fit in 64 bits. A longer number leaves ok false and is refused below.
    const qint64 bytes = significant.size() > 18 ? 0 : significant.toLongLong(&ok);
    if (!ok || bytes > MaxBytes)
        return {0, QStringLiteral("more bytes than any period has")};
    if (bytes == 0)
        return {0, QStringLiteral("no bytes at all")};
    return {bytes, {}};
}

Allowance parseAllowance(const QString& time, const QString& data, const QString& resetDay, const QString& warn) {
    Allowance allowance;
    const auto problem = [&allowance](const QString& key, const QString& value, const QString& why) {
        allowance.problems.append({key, value, why, QString()});
    };
    if (!time.isEmpty()) {
        const ParsedValue parsed = parseAllowanceTime(time);
        if (parsed.why.isEmpty())
            allowance.seconds = parsed.value;
        else
            problem(TimeKey, time, parsed.why + QStringLiteral("; the time limit is off"));
    }
    if (!data.isEmpty()) {
        const ParsedValue parsed = parseAllowanceData(data);
        if (parsed.why.isEmpty())
            allowance.bytes = parsed.value;
        else
            problem(DataKey, data, parsed.why + QStringLiteral("; the data limit is off"));
    }
    if (!resetDay.isEmpty()) {
        // Zero marks a text that is no day, so it falls to the range check with the rest.
        const int day = allDigits(resetDay) && resetDay.size() <= 2 ? resetDay.toInt() : 0;
        if (day >= 1 && day <= 31)
            allowance.resetDay = day;
        else
            problem(ResetDayKey, resetDay,
                    QStringLiteral("not a day of the month from 1 to 31; the period starts on the 1st"));
    }
    if (!warn.isEmpty()) {
        // Gathered aside: one bad item refuses the whole list, and the default shares stay.
        QList<int> percents;
        QString why;
        for (const QString& part : warn.split(QLatin1Char(','))) {
            QString item = part.trimmed();
            if (item.endsWith(QLatin1Char('%')))
                item = item.chopped(1).trimmed();
            const int percent = allDigits(item) && item.size() <= 4 ? item.toInt() : 0;
            if (percent < 1 || percent > MaxPercent) {
                why = QStringLiteral("\"%1\" is not a percentage from 1 to %2").arg(part.trimmed()).arg(MaxPercent);
                break;
            }
            if (!percents.contains(percent))
                percents.append(percent);
        }
        if (why.isEmpty()) {
            // checkLimit takes the last share reached as the highest, so the order matters: "90,
            // 80, 90 %" becomes 80, 90.
            std::sort(percents.begin(), percents.end());
            allowance.warn = percents;
        } else {
            // These words repeat the default of Allowance::warn and must change with it.
            problem(WarnKey, warn, why + QStringLiteral("; the warnings come at 80, 90 and 100 %"));
        }
    }
    return allowance;
}

Allowance allowanceFromProfile(const QByteArray& document) {
    const auto value = [&document](const QString& key) {
        return platform::profileValue(document, AllowanceSection, key, QString());
    };
    return parseAllowance(value(TimeKey), value(DataKey), value(ResetDayKey), value(WarnKey));
}

Allowance readAllowance(const QString& fileName) {
    // Read once for the four keys: the file is read again at every change while the program runs.
    const platform::RegularFile file = platform::readRegularFile(platform::profilePath(fileName), MaxProfileBytes);
    // No problem is recorded here, so a missing file stays silent.
    if (file.status != platform::RegularFile::Status::Read)
        return {};
    return allowanceFromProfile(file.data);
}

} // namespace allowance
