// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The printed history report: every history line, numbered, 70 to a page under a heading and
// over a footer, on the current printer (or the PDF file the window was given) at once.

#include "logic/history/HistoryLines.h"
#include "platform/Clock.h"
#include "platform/desktop/Printer.h"

namespace history {

// Raises PrinterError when there is no printer or the queue refuses the job; the lines are
// only read, and what is printed is the lines as they stand when the report begins. The heading
// and the footers say the date and time the clocks give.
void printHistoryReport(const HistoryLineList& historyLines, const platform::Clocks& clocks,
                        const platform::PrintOutput& output);

} // namespace history
