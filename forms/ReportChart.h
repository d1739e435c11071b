// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report's bar chart: time a day of one month, or time a month, and the data where it was
// recorded, drawn with the painter on an image. It is no window, and needs no display: the
// offscreen platform gives it its fonts.

#include "logic/report/Report.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace report {

struct ChartBar {
    QString label;
    qint64 seconds = 0;
    std::optional<qint64> bytes; // received and sent
};

struct ChartData {
    QString title;
    QList<ChartBar> bars;
    // The time allowance a bar may use (a month's, or a day's share of it), drawn across the plot;
    // none where no time allowance is set.
    std::optional<qint64> allowanceSeconds;
};

// The bars of a report of months, or of the days of one month (every day of it, those without a
// connection as empty bars). A day or month that comes back after another one adds to its bar.
// Its texts are English, month names and all.
ChartData chartData(const Report& report);

// Where the parts go on an image of `size` logical pixels.
struct ChartLayout {
    QRectF plot;                      // the axes' box; bars stand on its bottom edge
    qint64 axisSeconds = 0;           // the time at the top of the plot
    qint64 axisBytes = 0;             // the data at the top of the plot; 0 when no bar has data
    QList<QRectF> timeBars;           // one a bar, empty (zero height) for none
    QList<QRectF> dataBars;           // likewise, when axisBytes is set
    std::optional<double> allowanceY; // the allowance line's height, where one is drawn
};
ChartLayout chartLayout(const ChartData& data, QSize size);

// The colours of the bars, so that a reader of the picture can find them.
QRgb timeBarColor();
QRgb dataBarColor();
QRgb allowanceColor();

// The picture at `scale` device pixels a logical one (2 for a HiDPI screen): the same drawing, finer.
QImage drawChart(const ChartData& data, QSize size, qreal scale = 1);

} // namespace report
