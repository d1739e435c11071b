// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One plan's period while the program runs: its use and cost from the history, computed when
// the history changes, and at every tick the running connection added where the plan counts
// it (by its name), with no I/O.

#include "logic/allowance/BillingPeriod.h"
#include "logic/allowance/Plans.h"
#include "logic/allowance/Prices.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace allowance {

struct PlanBase {
    PeriodBase base;
    // The period's connections priced, where the plan has a price or a budget.
    std::optional<PeriodCosting> costing;
};

// The plan's period `now` falls in and what its connections used and cost.
PlanBase planBase(const Plan& plan, const QDateTime& now, const history::HistoryLineList& lines,
                  const LineBytes& bytesOf, const platform::FormatSettings& settings);

// The plan's status now: the running connection counts where the plan matches its name; the
// cost, its projection (the monthly fee and the connections' cost at the period's pace) and the
// budget where the plan has them. A base of an earlier period stands for a new one, as
// periodStatus says.
PeriodStatus planStatus(const Plan& plan, const PlanBase& base, const QDateTime& now,
                        const std::optional<RunningConnection>& running);

// The plan has something to show: a limit, a price or a budget.
bool isWatched(const Plan& plan);
// It is in use this period: a connection counts in it, the running one too.
bool inUse(const PeriodStatus& status, const Plan& plan, const std::optional<RunningConnection>& running);

// The cost for people: "3.40 EUR, projected 9.80 EUR", with what the overage costs where there
// is one: "12.40 EUR (2.40 EUR over), projected 15.00 EUR".
QString costText(const PeriodCostStatus& cost);

// The tooltip's line of a named plan: its name, each limit, the cost.
// "Vodafone DE: Data 1.2 GB of 8.0 GB, projected 5.0 GB; 3.40 EUR, projected 9.80 EUR"
QString planTipLine(const Plan& plan, const PeriodStatus& status);
// The tooltip's line of [Allowance]'s cost, below its limits: "Cost 3.40 EUR, projected 9.80 EUR".
QString costTipLine(const PeriodStatus& status);

} // namespace allowance
