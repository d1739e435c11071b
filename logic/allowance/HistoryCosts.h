// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the history's connections cost under the priced plans, for the history window: a text for
// a connection, and the sums of the days and months of its tree laid out as the tree's nodes are.
// With no priced plan there are no costs at all, and the window's tooltips read as without them.

#include "logic/allowance/Plans.h"
#include "logic/history/FileIdentity.h"
#include "logic/history/HistoryTree.h"

#include <QList>
#include <QString>

#include <functional>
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

// The files a pricing followed from, as they were before they were read: the history and its
// usage file (Monitor.ini's own is noted by the cache).
struct PricedFiles {
    std::optional<history::FileIdentity> history;
    std::optional<history::FileIdentity> usage;
    bool operator==(const PricedFiles&) const = default;
};

// The history window's pricing, kept between its rebuild and the clicks on its days: a period's
// costs follow from every line before in it (the included time, then the overage), so the lines
// are priced whole, and again only when the history, its usage file, the plans or the year
// changed. Monitor.ini is read again only when it changed.
class HistoryCostCache {
public:
    // The costs of `lines`, which were read from `files` as noted: those last priced where
    // nothing changed since, else priced now with the bytes `bytesOf` gives. Without a priced
    // plan nothing is priced and the costs are empty.
    const HistoryCosts& costs(const PricedFiles& files, const history::HistoryLineList& lines,
                              const std::function<LineBytes()>& bytesOf, const platform::FormatSettings& settings,
                              int currentYear);
    // Forgets the costs (not the plans): nothing is held for a window nobody looks at.
    void dropCosts();

private:
    bool plansPriced();

    QString m_iniPath;
    std::optional<history::FileIdentity> m_ini;
    bool m_iniRead = false;
    QList<Plan> m_plans;
    bool m_priced = false;

    std::optional<PricedFiles> m_files; // what m_costs was priced from; none when nothing is held
    qsizetype m_lines = 0;
    int m_year = 0;
    HistoryCosts m_costs;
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
