// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plans of a line: section [Allowance] counts every connection; each section
// [Allowance NAME] counts the connections whose names (as the history records them) match one of
// its patterns, Match=ppp0, Phone hotspot, Vodafone*. Each has the keys of [Allowance] and may say
// what it costs (Prices.h). A connection counts in every plan it matches.

#include "logic/allowance/Allowance.h"
#include "logic/allowance/BillingPeriod.h"
#include "logic/allowance/Prices.h"
#include "logic/history/HistoryLines.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

namespace allowance {

struct Plan {
    QString name;      // empty for [Allowance]
    QStringList match; // shell-style patterns: *, ? and [...]; empty for [Allowance]: every name
    // `match` compiled, once as the section is read: the running program matches several times a
    // second. A plan put together otherwise has none, and its patterns are compiled at each match.
    QList<QRegularExpression> matchExpressions;
    Allowance allowance;
    Prices prices;

    QString section() const; // "Allowance", "Allowance Vodafone DE"
    bool matches(const QString& connection) const;
    // Every problem of the section, in the order of its keys.
    QList<AllowanceProblem> problems() const;
    friend bool operator==(const Plan&, const Plan&) = default;
};

// A shell-style pattern against a whole name, case counting: "Vodafone*", "ppp[0-9]", "?".
bool matchesPattern(const QString& pattern, const QString& name);

// [Allowance] first (where it sets a limit or a price), then the named sections in the file's
// order. A named section without Match= matches the connections of its own name.
QList<Plan> plansFromProfile(const QByteArray& document);
// The same from the settings file (a bare name lives in the settings directory); a file that is
// missing or cannot be read has no plans.
QList<Plan> readPlans(const QString& fileName);

// What the connections of one plan that started within a period cost.
struct ConnectionCost {
    qsizetype line = 0; // the history line's place, from 0
    std::optional<std::int64_t> minor;
};
struct PlanCost {
    QList<ConnectionCost> connections; // in the order of the lines
    std::int64_t total = 0;            // minor units, with the monthly fee
    bool complete = true;              // no connection's cost was unknown
};
PlanCost periodCost(const Plan& plan, const BillingPeriod& period, const history::HistoryLineList& lines,
                    const LineBytes& bytesOf, const platform::FormatSettings& settings);
// The same as a costing that has priced them, to which the running connection can be added.
PeriodCosting periodCosting(const Plan& plan, const BillingPeriod& period, const history::HistoryLineList& lines,
                            const LineBytes& bytesOf, const platform::FormatSettings& settings);

// Every line's cost (by its place) under the first priced plan that matches its name, the named
// plans before [Allowance]: each plan's connections priced in order, within their own billing
// periods. The monthly fee is no connection's. None for a line no priced plan matches, one that
// does not read, or one whose bytes a data price needs and that has none.
struct LineCost {
    std::int64_t minor = 0;
    qsizetype plan = 0; // in `plans`
};
QList<std::optional<LineCost>> lineCosts(const QList<Plan>& plans, const history::HistoryLineList& lines,
                                         const LineBytes& bytesOf, const platform::FormatSettings& settings,
                                         int currentYear);

} // namespace allowance
