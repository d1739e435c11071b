// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportChartFile.h"

#include "app/LoadWindows.h"
#include "app/ReportOptions.h"
#include "app/ReportPrint.h"
#include "logic/allowance/Allowance.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"

namespace reportcmd {

int writeChart(const report::Report& built, const Options& options) {
    const allowance::Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
    const qint64 allowanceSeconds = allowance.seconds.value_or(0);
    // Drawn by the windows' module, the one part of the report that needs Qt Gui.
    const windows::Chart png = windows::drawChart(built, allowanceSeconds, options.size, options.scale);
    if (!png.error.isEmpty()) {
        printError(QStringLiteral("Cannot write the chart \"%1\": %2.").arg(options.chart, png.error));
        return Partial;
    }
    // Replaced whole and only where a file may stand, as the program's own files are.
    try {
        platform::writeFileAtomically(options.chart, png.png);
    } catch (const platform::Error& error) {
        printError(error.message());
        return Partial;
    }
    return Done;
}

} // namespace reportcmd
