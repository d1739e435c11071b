// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report's rows written to standard output in its format: connections and days as their rows
// are made, months at once; with --period its status last.

#include "app/ReportAllowance.h"
#include "logic/report/Report.h"

#include <optional>

namespace reportcmd {

struct Inputs;
struct Options;

struct Writing {
    const Options& options;
    const report::Query& query;
    const Inputs& inputs;
    const std::optional<PeriodReport>& period;
    const platform::FormatSettings& settings;
    int currentYear = 0;
};

// Writes the report (or its chart); the exit status: the inputs' own, Partial once a line of the
// history was skipped (named) or the report could not be written.
int writeReport(const Writing& writing);

} // namespace reportcmd
