// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LoadWindows.h"

#include "app/Modules.h"

#include <QCoreApplication>

namespace windows {

namespace {

// Looks up the module's chart entry points by symbol and calls them through typed pointers, so
// Entry must match the signature exported under that symbol.
template <typename Entry> Entry entry(const char* symbol, QString& failure) {
    return reinterpret_cast<Entry>(modules::entry(QStringLiteral(KONNARIT_WINDOWS_MODULE), symbol, failure));
}

} // namespace

std::unique_ptr<QCoreApplication> chartApplication(int& argc, char** argv) {
    QString failure;
    if (const auto make = entry<ChartApplication>(ChartApplicationSymbol, failure))
        return std::unique_ptr<QCoreApplication>(make(argc, argv));
    // The reason is dropped here, because drawChart asks for the same module again and returns it
    // in its Chart.
    return std::make_unique<QCoreApplication>(argc, argv);
}

Chart drawChart(const report::Report& report, qint64 allowanceSeconds, QSize size, qreal scale) {
    Chart chart;
    if (const auto draw = entry<DrawChart>(DrawChartSymbol, chart.error))
        draw(report, allowanceSeconds, size, scale, chart);
    return chart;
}

} // namespace windows
