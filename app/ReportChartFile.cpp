// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportChartFile.h"

#include "app/ReportOptions.h"
#include "app/ReportPrint.h"
#include "forms/ReportChart.h"
#include "logic/allowance/Allowance.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"

#include <QBuffer>
#include <QImageWriter>

namespace reportcmd {

int writeChart(const report::Report& built, const Options& options) {
    const allowance::Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
    const qint64 allowanceSeconds = allowance.seconds.value_or(0);
    report::ChartData data = report::chartData(built);
    // A month may use the time allowance, a day its share of the month's.
    if (allowanceSeconds > 0 && !data.bars.isEmpty())
        data.allowanceSeconds =
            options.query.kind == report::Kind::Months ? allowanceSeconds : allowanceSeconds / data.bars.size();
    const QImage image = report::drawChart(data, options.size, options.scale);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    if (!writer.write(image)) {
        printError(QStringLiteral("Cannot write the chart \"%1\": %2.").arg(options.chart, writer.errorString()));
        return Partial;
    }
    // Replaced whole and only where a file may stand, as the program's own files are.
    try {
        platform::writeFileAtomically(options.chart, png.data());
    } catch (const platform::Error& error) {
        printError(error.message());
        return Partial;
    }
    return Done;
}

} // namespace reportcmd
