// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The running program's connection, asked over the session bus, for the period's figures.

#include "logic/report/ReportPeriod.h"

#include <QString>

namespace reportcmd {

// What the running program says of its connection now; `history` is the report's, whose
// connections the program's must be to count.
report::LiveConnection liveConnection(const QString& history);

} // namespace reportcmd
