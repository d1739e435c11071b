// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/Prices.h"

#include <QRegularExpression>

#include <algorithm>

namespace allowance {

namespace {

// Far beyond any tariff, and small enough that every exact product below fits 128 bits.
constexpr Micros MaxAmount = Micros(1'000'000) * 1'000'000;
// The longest unit a plan may name is one day. The limit also keeps the rounding up to whole units
// in add() within a day of the connection's real length.
constexpr std::int64_t MaxUnitSeconds = 24 * 3600;

using Wide = __int128;

// Costs are summed as fractions over this: a price per minute (a sixtieth per second) and a
// price per gigabyte (a milliardth per byte) both come out whole.
constexpr Wide PerMicro = Wide(60) * 1'000'000'000;

// These stand above PriceKeys on purpose: within one source file such objects are built in the
// order written, and that list copies them.
const QString CurrencyKey = QStringLiteral("Currency");
const QString MonthlyKey = QStringLiteral("Monthly");
const QString PerMinuteKey = QStringLiteral("PerMinute");
const QString UnitKey = QStringLiteral("Unit");
const QString PerConnectionKey = QStringLiteral("PerConnection");
const QString PerMBKey = QStringLiteral("PerMB");
const QString PerGBKey = QStringLiteral("PerGB");
const QString PerDayKey = QStringLiteral("PerDay");
const QString OverMinuteKey = QStringLiteral("OverMinute");
const QString OverMBKey = QStringLiteral("OverMB");
const QString BudgetKey = QStringLiteral("Budget");

// The currencies whose minor unit is not the hundredth.
int minorDigitsOf(const QString& currency) {
    // Codes are compared as capitals, so the caller must pass an upper-case one.
    static const QStringList none = {QStringLiteral("CLP"), QStringLiteral("ISK"), QStringLiteral("JPY"),
                                     QStringLiteral("KRW"), QStringLiteral("PYG"), QStringLiteral("UGX"),
                                     QStringLiteral("VND"), QStringLiteral("XAF"), QStringLiteral("XOF")};
    static const QStringList thousandths = {QStringLiteral("BHD"), QStringLiteral("IQD"), QStringLiteral("JOD"),
                                            QStringLiteral("KWD"), QStringLiteral("LYD"), QStringLiteral("OMR"),
                                            QStringLiteral("TND")};
    if (none.contains(currency))
        return 0;
    if (thousandths.contains(currency))
        return 3;
    // Every code in neither list gets two digits, including three letters that are no real
    // currency.
    return 2;
}

// The order is part of the mask format: position 0 is Monday, matching bit 0 in TimeBand::days and
// dayOfWeek() - 1 in holds().
const QStringList DayNames = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                              QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                              QStringLiteral("Sun")};

int dayIndex(const QString& name) {
    for (int i = 0; i < DayNames.size(); ++i) {
        if (DayNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// "Mon-Fri", "Sat", "Fri-Mon" (past the week's end): the day mask, 0 when it is none.
int parseDays(const QString& text) {
    // A single name splits into one element that is both front and back, so "Sat" is handled as a
    // range from Saturday to Saturday.
    const QStringList ends = text.split(QLatin1Char('-'));
    if (ends.size() > 2)
        return 0;
    const int first = dayIndex(ends.front());
    const int last = dayIndex(ends.back());
    if (first < 0 || last < 0)
        return 0;
    int mask = 0;
    // The bit is set before the test for the end, so a range of one day gets its bit too.
    // "Fri-Mon" visits 4, 5, 6, 0 and gives 0x71. Both ends are within 0 to 6 here, so the walk
    // always meets `last`.
    for (int d = first;; d = (d + 1) % 7) {
        mask |= 1 << d;
        if (d == last)
            break;
    }
    return mask;
}

// "08:00": minutes since midnight, 24:00 allowed as an end; -1 when it is none.
int parseClock(const QString& text, bool end) {
    // Both parts need two digits: "8:00" is refused.
    static const QRegularExpression form(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return -1;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    // 24:00 is let through only as an end, where it means the whole day up to midnight; 24:30 is
    // refused everywhere.
    if (minutes > 59 || hours > 24 || (hours == 24 && (minutes != 0 || !end)))
        return -1;
    return hours * 60 + minutes;
}

// The exact fraction (over PerMicro micros) as minor units, a half up.
std::int64_t roundToMinor(Wide exact, int minorDigits) {
    // The denominator becomes the size of one minor unit in the fraction's own scale. With two
    // digits a cent is 10,000 micros, so 20,005,000 micros are 2000.5 cents.
    Wide denominator = PerMicro;
    for (int i = minorDigits; i < 6; ++i)
        denominator *= 10;
    // Adding half a unit before the division makes it round: 2000.5 becomes 2001. The division
    // cuts towards zero, so "half up" holds for amounts not below zero.
    return std::int64_t((2 * exact + denominator) / (2 * denominator));
}

// The next moment after `moment` at which a band may begin or end: a band's time of day today,
// or the next midnight.
QDateTime nextBandChange(const QList<TimeBand>& bands, const QDateTime& moment) {
    const QDateTime local = moment.toLocalTime();
    const int minute = local.time().hour() * 60 + local.time().minute();
    // Midnight is the fallback even when no band ends there, because the weekday changes and with
    // it the bands that apply.
    int next = 24 * 60;
    for (const TimeBand& band : bands) {
        for (const int edge : {band.from, band.to}) {
            // Strictly later than the current minute, so a moment exactly on an edge looks to the
            // following one. With 08:00-18:00, at 09:30 (570) the edge 480 is passed and 1080 is
            // taken.
            if (edge > minute && edge < next)
                next = edge;
        }
    }
    const QDate day = local.date();
    const QDateTime change =
        next >= 24 * 60 ? QDateTime(day.addDays(1), QTime(0, 0)) : QDateTime(day, QTime(next / 60, next % 60));
    return change;
}

// The first match wins, so the order of the list matters: in "0.09 Mon-Fri 08:00-18:00, 0.02" the
// general price must come last, or it would hide the other.
Micros bandPrice(const QList<TimeBand>& bands, const QDateTime& moment) {
    for (const TimeBand& band : bands) {
        if (band.holds(moment))
            return band.perMinute;
    }
    return 0; // a time no band names is free
}

} // namespace

// The extern declaration in the header gives this constant external linkage; without it, a const
// at namespace level would be private to this source file.
const QStringList PriceKeys = {CurrencyKey, MonthlyKey, PerMinuteKey,  UnitKey,   PerConnectionKey, PerMBKey,
                               PerGBKey,    PerDayKey,  OverMinuteKey, OverMBKey, BudgetKey};

bool TimeBand::holds(const QDateTime& moment) const {
    const QDateTime local = moment.toLocalTime();
    if (!(days & (1 << (local.date().dayOfWeek() - 1))))
        return false;
    const int minute = local.time().hour() * 60 + local.time().minute();
    // The start belongs to the band and the end does not, so adjoining bands such as 08:00-18:00
    // and 18:00-22:00 never both hold 18:00.
    if (from < to)
        return minute >= from && minute < to;
    // The day was tested above for the moment itself, so "Fri 22:00-06:00" holds early Friday and
    // late Friday, but not early Saturday.
    return minute >= from || minute < to;
}

// The optional prices are tested for being set, not for their value: a fee written as 0 still
// makes the plan priced. Unit and Budget charge nothing by themselves and do not count.
bool Prices::isPriced() const {
    return monthly || !perMinute.isEmpty() || perConnection || perGB || perDay || overMinute || overGB;
}

ParsedAmount parseAmount(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,13})(?:\\.([0-9]{1,6}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return {0, QStringLiteral("not an amount such as 9.99 or 0.002")};
    // Padding to six digits turns the decimals into micros: "99" becomes "990000", so 9.99 is
    // 9,990,000. Without decimals it is six zeros.
    const QString fraction = match.captured(2).leftJustified(6, QLatin1Char('0'));
    const Micros value = match.captured(1).toLongLong() * 1'000'000 + fraction.toLongLong();
    if (value > MaxAmount)
        return {0, QStringLiteral("more than any tariff asks")};
    return {value, {}};
}

// The first bad part refuses the whole list, and bands already read are dropped, so a plan never
// runs on half of its time prices.
ParsedBands parseTimeBands(const QString& text) {
    ParsedBands parsed;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            return {{}, QStringLiteral("an empty price in the list")};
        const ParsedAmount amount = parseAmount(words.front());
        if (!amount.why.isEmpty())
            return {{}, QStringLiteral("\"%1\" is %2").arg(words.front(), amount.why)};
        TimeBand band;
        band.perMinute = amount.value;
        bool daysRead = false;
        bool timesRead = false;
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString& word = words[i];
            // Days may come once and only before the times. A second word of days falls through to
            // the time parsing and is refused there.
            if (!daysRead && !timesRead && word.front().isLetter()) {
                band.days = parseDays(word);
                if (band.days == 0)
                    return {{}, QStringLiteral("\"%1\" is not days such as Mon-Fri or Sun").arg(word)};
                daysRead = true;
                continue;
            }
            const QStringList times = word.split(QLatin1Char('-'));
            const int from = times.size() == 2 ? parseClock(times[0], false) : -1;
            const int to = times.size() == 2 ? parseClock(times[1], true) : -1;
            // Equal ends are refused because holds() would take them for a band past midnight that
            // covers the entire day.
            if (timesRead || from < 0 || to < 0 || from == to)
                return {{}, QStringLiteral("\"%1\" is not times of day such as 08:00-18:00").arg(word)};
            band.from = from;
            band.to = to;
            timesRead = true;
        }
        parsed.bands.append(band);
    }
    return parsed;
}

Prices parsePrices(const std::function<QString(const QString& key)>& value, const QString& section) {
    Prices prices;
    const auto problem = [&](const QString& key, const QString& text, const QString& why) {
        prices.problems.append({key, text, why, section});
    };
    // An empty text gives no value and no problem, while "0" gives a price of zero that is set.
    // `off` tells the user what the plan does without the bad value.
    const auto amount = [&](const QString& key, const QString& off) -> std::optional<Micros> {
        const QString text = value(key);
        if (text.isEmpty())
            return std::nullopt;
        const ParsedAmount parsed = parseAmount(text);
        if (parsed.why.isEmpty())
            return parsed.value;
        problem(key, text, parsed.why + QStringLiteral("; ") + off);
        return std::nullopt;
    };

    const QString currency = value(CurrencyKey);
    static const QRegularExpression code(QStringLiteral("^[A-Za-z]{3}$"));
    // Settings with no currency, as most have, compile no expression: that would map the expression
    // engine's compiler into every start of the program.
    if (!currency.isEmpty() && code.match(currency).hasMatch()) {
        // Capitals first, since the lookup compares exactly: "jpy" becomes JPY and gets no
        // decimals.
        prices.currency = currency.toUpper();
        prices.minorDigits = minorDigitsOf(prices.currency);
    } else if (!currency.isEmpty()) {
        problem(CurrencyKey, currency,
                QStringLiteral("not a currency code of three letters such as EUR; amounts show without one"));
    }
    prices.monthly = amount(MonthlyKey, QStringLiteral("there is no monthly fee"));
    if (const QString bands = value(PerMinuteKey); !bands.isEmpty()) {
        const ParsedBands parsed = parseTimeBands(bands);
        if (parsed.why.isEmpty())
            prices.perMinute = parsed.bands;
        else
            problem(PerMinuteKey, bands, parsed.why + QStringLiteral("; time has no price"));
    }
    if (const QString unit = value(UnitKey); !unit.isEmpty()) {
        bool ok = false;
        // A longer text is not converted at all; `ok` then stays false and it is reported below.
        const std::int64_t seconds = unit.size() <= 6 ? unit.toLongLong(&ok) : 0;
        // The digit test refuses a leading sign or space, which the conversion itself would
        // accept.
        if (ok && seconds >= 1 && seconds <= MaxUnitSeconds && unit.front().isDigit())
            prices.unitSeconds = seconds;
        else
            problem(
                UnitKey, unit,
                QStringLiteral("not a number of seconds from 1 to %1; time is paid by the second").arg(MaxUnitSeconds));
    }
    prices.perConnection = amount(PerConnectionKey, QStringLiteral("a connection has no fee"));
    const std::optional<Micros> perMB = amount(PerMBKey, QStringLiteral("data has no price"));
    const std::optional<Micros> perGB = amount(PerGBKey, QStringLiteral("data has no price"));
    if (perMB && perGB)
        problem(PerGBKey, value(PerGBKey), QStringLiteral("PerMB is set as well; the price per MB counts"));
    // Both keys end up as one price per gigabyte of 1000 megabytes: 0.002 per MB is 2,000 micros,
    // stored as 2,000,000.
    prices.perGB = perMB ? std::optional<Micros>(*perMB * 1000) : perGB;
    prices.perDay = amount(PerDayKey, QStringLiteral("there is no day pass"));
    prices.overMinute = amount(OverMinuteKey, QStringLiteral("the time beyond the allowance has no price of its own"));
    if (const std::optional<Micros> overMB =
            amount(OverMBKey, QStringLiteral("the data beyond the allowance has no price of its own")))
        prices.overGB = *overMB * 1000;
    prices.budget = amount(BudgetKey, QStringLiteral("the cost has no warnings"));
    if (prices.budget && *prices.budget == 0) {
        // Every share of nothing is reached at once: no warning could say anything.
        problem(BudgetKey, value(BudgetKey), QStringLiteral("not above zero; the cost has no warnings"));
        prices.budget.reset();
    }
    return prices;
}

std::int64_t minorUnits(Micros amount, int minorDigits) {
    // Widened before multiplying, because the product soon passes 64 bits.
    return roundToMinor(Wide(amount) * PerMicro, minorDigits);
}

QString moneyText(std::int64_t minor, int minorDigits) {
    const QString sign = minor < 0 ? QStringLiteral("-") : QString();
    // Negated as an unsigned number, so even the lowest 64-bit value has a magnitude. The sign is
    // kept apart because -50 cents have a whole part of 0, which would lose it.
    const std::uint64_t magnitude = minor < 0 ? 0 - std::uint64_t(minor) : std::uint64_t(minor);
    std::uint64_t scale = 1;
    for (int i = 0; i < minorDigits; ++i)
        scale *= 10;
    QString text = sign + QString::number(magnitude / scale);
    // The padding keeps leading zeros: 1205 splits into 12 and 5 and reads "12.05".
    if (minorDigits > 0)
        text += QLatin1Char('.') + QString::number(magnitude % scale).rightJustified(minorDigits, QLatin1Char('0'));
    return text;
}

QString moneyText(std::int64_t minor, const Prices& prices) {
    const QString amount = moneyText(minor, prices.minorDigits);
    return prices.currency.isEmpty() ? amount : amount + QLatin1Char(' ') + prices.currency;
}

PeriodCosting::PeriodCosting(const Prices& prices, const Allowance& allowance)
    : m_prices(prices), m_includedSeconds(allowance.seconds), m_includedBytes(allowance.bytes) {
    // The fee is in total() from the start, even when no connection is ever added.
    if (prices.monthly)
        m_monthly = roundToMinor(Wide(*prices.monthly) * PerMicro, prices.minorDigits);
}

std::optional<std::int64_t> PeriodCosting::add(const Charge& charge) {
    const std::int64_t seconds = std::max<std::int64_t>(0, charge.seconds);
    Wide exact = 0;
    Wide over = 0; // of `exact`, beyond the included time and data

    // Time: each started unit at the price of the moment it starts; the units that start beyond
    // the included time at the price beyond it, where there is one.
    const std::int64_t unit = m_prices.unitSeconds;
    // Rounded up: 61 seconds in units of 60 are two units, and a connection of no length has none.
    const std::int64_t units = (seconds + unit - 1) / unit;
    const bool overPriced = m_prices.overMinute && m_includedSeconds;
    // Without a price beyond the allowance the limit is set past the start of the last unit, so
    // `beyond` stays false and overMinute is not read.
    const std::int64_t includedLeft =
        overPriced ? std::max<std::int64_t>(0, *m_includedSeconds - m_usedSeconds) : seconds + unit;
    if (!m_prices.perMinute.isEmpty() || overPriced) {
        std::int64_t k = 0;
        // Each pass takes a run of units that share one price, so a long connection costs a few
        // steps rather than one for each second.
        while (k < units) {
            const std::int64_t offset = k * unit;
            std::int64_t run = units - k;
            Micros price = 0;
            // Where a unit starts decides its price: with 90 seconds left and units of 60, those
            // at 0 and 60 are included and the one at 120 is beyond.
            const bool beyond = offset >= includedLeft;
            if (beyond) {
                price = *m_prices.overMinute;
            } else {
                const QDateTime moment = charge.start.addSecs(offset);
                price = bandPrice(m_prices.perMinute, moment);
                if (!m_prices.perMinute.isEmpty()) {
                    const std::int64_t toChange = moment.secsTo(nextBandChange(m_prices.perMinute, moment));
                    // Counts the units that start before the change: with 90 seconds to go and
                    // units of 60, two do. At least one is taken, even when less than a second
                    // remains, or the loop would stand still.
                    run = std::min(run, std::max<std::int64_t>(1, (toChange + unit - 1) / unit));
                }
                run = std::min(run, (includedLeft - offset + unit - 1) / unit);
            }
            // Seconds times a price per minute are sixtieths of a micro, and PerMicro / 60 is this
            // milliard. 90 seconds at 0.09 come to 135,000 micros, 13.5 cents, rounded to 14 at
            // the end.
            exact += Wide(run) * unit * price * 1'000'000'000;
            if (beyond)
                over += Wide(run) * unit * price * 1'000'000'000;
            k += run;
        }
    }

    if (m_prices.perConnection)
        exact += Wide(*m_prices.perConnection) * PerMicro;

    // A day pass for each day the connection is on that none before it paid.
    if (m_prices.perDay && charge.start.isValid()) {
        const QDate first = charge.start.toLocalTime().date();
        // The day of the last second, not of the end: an hour from 23:00 ends at midnight and
        // needs no pass for the next day.
        const QDate last = charge.start.addSecs(std::max<std::int64_t>(0, seconds - 1)).toLocalTime().date();
        for (QDate day = first; day <= last; day = day.addDays(1)) {
            // The last paid day is kept between calls, which works because connections arrive in
            // the order they started.
            if (m_lastPaidDay.isValid() && day <= m_lastPaidDay)
                continue;
            exact += Wide(*m_prices.perDay) * PerMicro;
            m_lastPaidDay = day;
        }
    }

    bool known = true;
    if (m_prices.pricesData()) {
        if (charge.bytes) {
            const std::int64_t bytes = std::max<std::int64_t>(0, *charge.bytes);
            std::int64_t beyond = 0;
            // The larger of included and used marks where this connection's excess begins. With
            // 1000 included and 900 used, 300 more give 200 beyond; with 1200 used, all 300 are.
            if (m_prices.overGB && m_includedBytes)
                beyond = std::min(
                    bytes, std::max<std::int64_t>(0, m_usedBytes + bytes - std::max(*m_includedBytes, m_usedBytes)));
            // Bytes times a price per gigabyte are milliardths of a micro, so 60 brings them to
            // the common fraction. With only OverMB set, the included bytes cost nothing.
            exact += Wide(bytes - beyond) * m_prices.perGB.value_or(0) * 60;
            exact += Wide(beyond) * m_prices.overGB.value_or(0) * 60;
            over += Wide(beyond) * m_prices.overGB.value_or(0) * 60;
        } else {
            known = false;
        }
    }

    // Counted only after the prices are worked out, which need the use before this connection. The
    // real seconds count, not the started units.
    m_usedSeconds += seconds;
    if (charge.bytes)
        m_usedBytes += std::max<std::int64_t>(0, *charge.bytes);
    if (!known) {
        // Stays false for the rest of the period; this connection adds nothing to the total or to
        // the cost beyond the allowance.
        m_complete = false;
        return std::nullopt;
    }
    const std::int64_t minor = roundToMinor(exact, m_prices.minorDigits);
    m_connections += minor;
    // `over` is a part of `exact`, so even rounded by itself it never exceeds the connection's
    // cost.
    m_over += roundToMinor(over, m_prices.minorDigits);
    return minor;
}

} // namespace allowance
