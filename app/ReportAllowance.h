// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The allowance in `konnarit report`: --check's shares reached, and --period's billing period.

#include "logic/allowance/BillingPeriod.h"
#include "logic/report/Report.h"
#include "logic/report/ReportPeriod.h"

#include <optional>
#include <variant>

namespace reportcmd {

struct Inputs;
struct Options;

// --check: a line for each limit that reached a share this period, the running connection
// counted; its exit status (1 when one did).
int checkAllowance(const Options& options, const Inputs& inputs, const report::LiveConnection& live,
                   const platform::FormatSettings& settings);

// The billing period and the running connection it counts.
struct PeriodReport {
    allowance::PeriodStatus status;
    report::LiveConnection live;
};

// --period: the billing period of [Allowance] now with the running connection, its days set as
// the query's; or the exit status when no allowance is set, told.
std::variant<PeriodReport, int> billingPeriod(const Inputs& inputs, const report::LiveConnection& live,
                                              const platform::FormatSettings& settings, report::Query& query);

} // namespace reportcmd
