// SPDX-License-Identifier: GPL-3.0-or-later
// The report's chart, the module's side (WindowsModule.h): drawn with Qt Gui, which only a chart
// needs of all `konnarit report` does.
#include "app/WindowsModule.h"
#include "forms/ReportChart.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>

extern "C" Q_DECL_EXPORT QCoreApplication* konnaritChartApplication(int& argc, char** argv) {
    return new QGuiApplication(argc, argv);
}

extern "C" Q_DECL_EXPORT void konnaritDrawChart(const report::Report& report, qint64 allowanceSeconds, QSize size,
                                                qreal scale, windows::Chart& chart) {
    report::ChartData data = report::chartData(report);
    // A month may use the time allowance, a day its share of the month's.
    if (allowanceSeconds > 0 && !data.bars.isEmpty())
        data.allowanceSeconds =
            report.kind == report::Kind::Months ? allowanceSeconds : allowanceSeconds / data.bars.size();
    const QImage image = report::drawChart(data, size, scale);
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    if (!writer.write(image)) {
        chart.error = writer.errorString();
        return;
    }
    chart.png = png.data();
}
