// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `konnarit report`: the history's months, days or connections as text, CSV or JSON, or a chart.
// It reads Monitor.log (and what is recorded beside it) and writes nothing but what it prints
// and the chart asked for. It needs no display and no running program.

// The arguments after "report"; argv[0] is "report". The exit status: 0, 1 when a line was
// skipped or the history could not be read, 2 for a bad option or a chart that may not be written.
int runReportCommand(int argc, char** argv);
