// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows behind a narrow door: Qt Gui and Widgets, every window and the resource library live
// in a module of their own (libkonnarit_windows.so, WindowProgram.cpp and ChartEntry.cpp) that the
// program loads only to show its windows or to draw a report's chart. `konnarit record`, `status`
// and `report` without a chart then never map them. Both sides include this header; the module
// exports only these entry points, found by their names.

#include "logic/report/Report.h"

#include <QByteArray>
#include <QSize>
#include <QString>

class QCoreApplication;

namespace windows {

// The window program: the application, one instance a user, the recorder and its two views; its
// exit code.
inline constexpr char RunSymbol[] = "konnaritRunWindows";
using Run = int (*)(int& argc, char** argv);

// The application a chart is drawn in: its fonts come with a platform (the offscreen one).
inline constexpr char ChartApplicationSymbol[] = "konnaritChartApplication";
using ChartApplication = QCoreApplication* (*)(int& argc, char** argv);

// A chart of a report of months or of one month's days, as a PNG picture, or why there is none.
struct Chart {
    QByteArray png;
    QString error;
};
// `allowanceSeconds` is a month's time allowance (0 for none): a month's bar may use it, a day's
// its share of the month's.
inline constexpr char DrawChartSymbol[] = "konnaritDrawChart";
using DrawChart = void (*)(const report::Report& report, qint64 allowanceSeconds, QSize size, qreal scale,
                           Chart& chart);

} // namespace windows
