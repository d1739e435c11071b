// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a plan costs: the price keys of an allowance section, and the cost of its connections in
// whole minor units of its currency (cents).
//
// The one rounding rule: a connection's cost is worked out exactly (prices are kept to the
// millionth of the currency, every product and quotient as an exact fraction) and rounded once,
// to the nearest minor unit, a half up. A period's cost is the monthly fee (rounded the same way)
// plus its connections' rounded costs, added as integers, so the period's cost is always the sum
// of the costs shown beside its connections.

#include "logic/allowance/Allowance.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace allowance {

// An amount in millionths of the currency's main unit: every price a user can write is exact.
using Micros = std::int64_t;

// One price of a per-minute list: on the days (bit 0 Monday … bit 6 Sunday) and between the
// times of day (minutes since midnight, `to` may be before `from`: the band goes past midnight,
// each part on the day named), or always.
struct TimeBand {
    Micros perMinute = 0;
    int days = 0x7f;
    int from = 0;
    int to = 24 * 60;
    friend bool operator==(const TimeBand&, const TimeBand&) = default;
    bool holds(const QDateTime& moment) const;
};

struct Prices {
    QString currency; // Currency: three letters, empty when none is named
    int minorDigits = 2;
    std::optional<Micros> monthly;       // Monthly: a fee per period
    QList<TimeBand> perMinute;           // PerMinute: the first band that holds the moment
    std::int64_t unitSeconds = 1;        // Unit: a started unit is paid whole
    std::optional<Micros> perConnection; // PerConnection
    std::optional<Micros> perGB;         // PerMB (times 1000) or PerGB
    std::optional<Micros> perDay;        // PerDay: each day with any connection
    std::optional<Micros> overMinute;    // OverMinute: the time beyond the allowance's Time
    std::optional<Micros> overGB;        // OverMB (times 1000): the bytes beyond its Data
    std::optional<Micros> budget;        // Budget: the period's cost warned at the Warn shares
    QList<AllowanceProblem> problems;

    // Any price is set: a plan without one has no cost anywhere.
    bool isPriced() const;
    // A price by the byte: without the bytes of a connection its cost is not known.
    bool pricesData() const { return perGB.has_value() || overGB.has_value(); }
    friend bool operator==(const Prices&, const Prices&) = default;
};

extern const QStringList PriceKeys; // in the order they are read and their problems listed

// The price keys of one section; `value` gives a key's text (empty: not set). A bad value is
// named once in `problems` and only that price is off.
Prices parsePrices(const std::function<QString(const QString& key)>& value, const QString& section);

// A decimal amount of at most six decimals, not below zero: "9.99", "0.002", "12".
struct ParsedAmount {
    Micros value = 0;
    QString why; // empty when read
};
ParsedAmount parseAmount(const QString& text);
// "0.09 Mon-Fri 08:00-18:00, 0.04 Sat-Sun, 0.02".
struct ParsedBands {
    QList<TimeBand> bands;
    QString why;
};
ParsedBands parseTimeBands(const QString& text);

// An amount in minor units by the one rounding rule: 20.005 EUR is 2001 cents.
std::int64_t minorUnits(Micros amount, int minorDigits);

// Minor units as the currency writes them: "0.20", "1234.05", "-0.50"; no currency named.
QString moneyText(std::int64_t minor, int minorDigits);
// The same with the currency: "0.20 EUR".
QString moneyText(std::int64_t minor, const Prices& prices);

// One connection as the cost sees it: where it started (local time), how long, and the bytes
// received and sent together where they were recorded.
struct Charge {
    QDateTime start;
    std::int64_t seconds = 0;
    std::optional<std::int64_t> bytes;
};

// The cost of a period's connections, given in the order they started: what came before decides
// what is beyond the included time and data and which day has its pass paid already.
class PeriodCosting {
public:
    PeriodCosting(const Prices& prices, const Allowance& allowance);

    // The connection's cost in minor units; none where a data price applies and its bytes were not
    // recorded (its time still counts towards the included time).
    std::optional<std::int64_t> add(const Charge& charge);

    // The monthly fee and every known connection cost.
    std::int64_t total() const { return m_monthly + m_connections; }
    std::int64_t monthlyFee() const { return m_monthly; }
    // What the time and data beyond the included ones cost (OverMinute, OverMB), part of total():
    // each connection's part rounded by the same rule.
    std::int64_t overCost() const { return m_over; }
    // No connection's cost was unknown.
    bool complete() const { return m_complete; }

private:
    Prices m_prices;
    std::optional<std::int64_t> m_includedSeconds;
    std::optional<std::int64_t> m_includedBytes;
    std::int64_t m_usedSeconds = 0;
    std::int64_t m_usedBytes = 0;
    QDate m_lastPaidDay;
    std::int64_t m_monthly = 0;
    std::int64_t m_connections = 0;
    std::int64_t m_over = 0;
    bool m_complete = true;
};

} // namespace allowance
