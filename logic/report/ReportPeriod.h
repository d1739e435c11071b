// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The billing period in a report: where it starts and ends, what it used, each limit with what is
// left, the projection to its end and the daily budget, for people and for scripts.

#include "logic/allowance/BillingPeriod.h"

#include <QByteArray>

namespace report {

// Lines below the table: "Period 5 December 2026 to 4 January 2027, 17 days left", then one line
// a limit ("Time 31:40:00 of 40:00:00 (79 %), 8:20:00 left, 0:29:25 a day; projected 45:10:00"),
// or what is over where the limit is exceeded ("Time 42:14:00 of 40:00:00 (105 %), 2:14:00 over;
// projected 50:00:00").
QByteArray periodText(const allowance::PeriodStatus& status);

// The "period" member of the JSON document: {"start", "end", "daysLeft", "usedSeconds",
// "usedBytes", "projectedSeconds", "projectedBytes", "time", "data"}, a limit being null where it
// is not set and an object of integers otherwise ("allowed", "used", "left", "over", "projected",
// "dailyLeft", "percent").
QByteArray periodJson(const allowance::PeriodStatus& status);

} // namespace report
