// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportCosts.h"

#include "app/ReportInputs.h"
#include "app/ReportPrint.h"

#include <algorithm>

namespace reportcmd {

// Reads the plans, prices the history's lines by them and gives the query a lookup from a line's
// index to its cost. The lookup holds `costs` by reference, so `costs` must outlive every use of
// the query.
void priceConnections(const Inputs& inputs, const platform::FormatSettings& settings, int currentYear, bool limitsTold,
                      Costs& costs, report::Query& query) {
    costs.plans = allowance::readPlans(QStringLiteral("Monitor.ini"));
    const QList<allowance::Plan>& plans = costs.plans;
    // Leaves the lookup unset, and the plans' problems untold too.
    if (std::none_of(plans.cbegin(), plans.cend(), [](const allowance::Plan& p) { return p.prices.isPriced(); }))
        return;
    for (const allowance::Plan& plan : plans) {
        const QList<allowance::AllowanceProblem> problems =
            plan.name.isEmpty() && limitsTold ? plan.prices.problems : plan.problems();
        for (const allowance::AllowanceProblem& problem : problems)
            printError(problem.text());
    }
    costs.costs =
        allowance::lineCosts(plans, inputs.lines, allowance::billedBytes(inputs.volumes), settings, currentYear);
    query.costs = [&costs](qsizetype line) -> std::optional<report::Cost> {
        // value() gives an empty cost for an index outside the list, so such a line reads as
        // unpriced.
        const std::optional<allowance::LineCost> cost = costs.costs.value(line);
        if (!cost)
            return std::nullopt;
        // The cost names its plan by position, so costs.plans must keep its order after the
        // pricing.
        const allowance::Prices& prices = costs.plans[cost->plan].prices;
        return report::Cost{cost->minor, prices.currency, prices.minorDigits};
    };
}

} // namespace reportcmd
