// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What each connection cost, where a plan of Monitor.ini has prices.

#include "logic/allowance/Plans.h"
#include "logic/report/Report.h"

#include <optional>

namespace reportcmd {

struct Inputs;

// The plans and the costs of the history's lines; the query's cost lookup points into them, so
// they stay where they are made.
struct Costs {
    Costs() = default;
    Costs(const Costs&) = delete;
    Costs& operator=(const Costs&) = delete;

    QList<allowance::Plan> plans;
    QList<std::optional<allowance::LineCost>> costs;
};

// Prices the lines when a plan has prices and sets the query's lookup; without one the report has
// no cost columns at all. The plans' problems are told, but [Allowance]'s limits' only when
// `limitsTold` is false (--period told them).
void priceConnections(const Inputs& inputs, const platform::FormatSettings& settings, int currentYear, bool limitsTold,
                      Costs& costs, report::Query& query);

} // namespace reportcmd
