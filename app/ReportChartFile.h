// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// --chart: the report drawn as a bar chart into a PNG file.

#include "logic/report/Report.h"

namespace reportcmd {

struct Options;

// Draws the months or days of `built` into options.chart, with the time allowance of Monitor.ini
// as its line; Done, or Partial when the picture could not be written (told).
int writeChart(const report::Report& built, const Options& options);

} // namespace reportcmd
