// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A plan of the line as the status service tells it: its period's use, limits, projection, what
// is over and what it costs. On the bus each plan is one dictionary (a{sv}) of the property
// Plans, so that members can be added without a new type.

#include <QList>
#include <QString>
#include <QVariantMap>

#include <cstdint>

namespace status {

struct PlanSnapshot {
    QString name;        // empty for [Allowance], listed once it has a price or a budget
    QString periodStart; // ISO 8601 with the offset
    QString periodEnd;   // the next period's start
    std::int64_t periodSeconds = 0;
    std::uint64_t periodBytes = 0;
    std::int64_t allowanceSeconds = 0; // 0 where unset
    std::uint64_t allowanceBytes = 0;
    std::int64_t projectedSeconds = 0;
    std::uint64_t projectedBytes = 0;
    std::int64_t overSeconds = 0; // beyond the allowance; 0 within it
    std::uint64_t overBytes = 0;
    // Money in whole minor units of the currency (cents), where the plan is priced.
    bool priced = false;
    QString currency; // empty where none is named
    int minorDigits = 2;
    std::int64_t periodCost = 0;
    std::int64_t projectedCost = 0;
    std::int64_t overCost = 0; // of PeriodCost, what the time and data beyond the included cost
    std::int64_t budget = 0;   // 0 where unset
    int firstWarn = 0;         // the first Warn share; 0 without a limit

    // The dictionary's members: Name, PeriodStart, ..., and PeriodCost, ProjectedCost, OverCost,
    // Currency, MinorDigits, Budget only where the plan is priced or has a budget.
    QVariantMap toMap() const;
    // What is missing or of another type keeps its default.
    static PlanSnapshot fromMap(const QVariantMap& map);
    friend bool operator==(const PlanSnapshot&, const PlanSnapshot&) = default;

    // The largest share of a limit used, the time's, the data's or the budget's, not capped.
    double usedShare() const;
};

QVariant plansValue(const QList<PlanSnapshot>& plans);
// From the bus's value as QtDBus gives it (its QDBusArgument cast already) or a script's list.
QList<PlanSnapshot> plansFromValue(const QVariant& value);

// Money for people: 340 minor units of EUR is "3.40 EUR".
QString planMoney(std::int64_t minor, const PlanSnapshot& plan);
// A plan's line for people: "Vodafone DE: 1.2 GB of 8.0 GB, 3.40 EUR of 20.00 EUR".
QString planLine(const PlanSnapshot& plan);

} // namespace status
