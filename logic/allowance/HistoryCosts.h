// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the history's connections cost under the priced plans, for the history window: a text for
// a connection, and the sums of the days and months of its tree laid out as the tree's nodes are.
// With no priced plan there are no costs at all, and the window's tooltips read as without them.

#include "logic/allowance/Plans.h"
#include "logic/history/HistoryTree.h"

#include <QList>
#include <QString>

#include <optional>

namespace allowance {

class HistoryCosts {
public:
    HistoryCosts() = default;
    // The lines' costs under `plans`; none when no plan has prices.
    HistoryCosts(QList<Plan> plans, const history::HistoryLineList& lines, const LineBytes& bytesOf,
                 const platform::FormatSettings& settings, int currentYear);

    bool isEmpty() const { return m_costs.isEmpty(); }
    // "0.20 EUR"; empty where no priced plan matches the line (by its place, from 0).
    QString text(qsizetype line) const;

    // What the lines from `first` on, `count` of them, cost together: "2.92 EUR", or
    // "2.92 EUR, 1.50 GBP" where plans of two currencies priced them; empty where none was priced.
    QString sumText(qsizetype first, qsizetype count) const;

private:
    QList<Plan> m_plans;
    QList<std::optional<LineCost>> m_costs;
};

struct MonthCostTexts {
    QString month; // empty where nothing of it was priced
    QList<QString> days;
};

// By month and day of `tree`, which was built of the lines `costs` was made of; empty when there
// are no costs.
QList<MonthCostTexts> treeCosts(const history::HistoryTree& tree, const HistoryCosts& costs);

// A tooltip of a connection, a day or a month: its bytes' text, with its cost beside it where it
// has one ("Received 1.24 GB, sent 86.3 MB, cost 2.92 EUR"; "Cost 2.92 EUR" without bytes).
QString withCost(const QString& volumeText, const QString& costText);

} // namespace allowance
