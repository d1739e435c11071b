// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/ReportChart.h"

#include "logic/history/HistoryTree.h"
#include "logic/report/ReportFormat.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace report {

namespace {

// The chart's words are English, its month names too, whatever the locale's.
const QLocale EnglishMonths(QLocale::English);

// Both sizes are set with setPixelSize, so they count in the same logical pixels as the fixed
// margins and text boxes below.
constexpr int FontPixels = 12;
constexpr int TitlePixels = 14;

const QRgb TimeBar = qRgb(0x35, 0x84, 0xe4);
const QRgb DataBar = qRgb(0xe6, 0x61, 0x00);
const QRgb Allowance = qRgb(0xc0, 0x1c, 0x28);
const QRgb Axis = qRgb(0x3d, 0x3d, 0x3d);
const QRgb Grid = qRgb(0xde, 0xdd, 0xda);

// The smallest step of 1, 2 or 5 times a power of ten that fits the value in five steps or fewer.
qint64 niceStep(qint64 value, const QList<qint64>& steps) {
    // The steps must be in ascending order, since the first that fits wins. With the time steps,
    // 7000 seconds passes over 900 (five steps reach 4500) and takes 1800 (five reach 9000).
    for (const qint64 step : steps) {
        if (value <= step * 5)
            return step;
    }
    // Past the end of the table the last step is multiplied, rounding up, so that five steps still
    // cover the value.
    return steps.last() * ((value + steps.last() * 5 - 1) / (steps.last() * 5));
}

QList<qint64> timeSteps() {
    QList<qint64> steps{60, 120, 300, 600, 900, 1800, 3600, 7200, 3 * 3600, 6 * 3600, 12 * 3600};
    // From a day up the steps go on as 1, 2 and 5 days, then 10, 20 and 50, and so on.
    for (qint64 hours = 24; hours <= qint64(1) << 40; hours *= 10)
        steps << hours * 3600 << hours * 3600 * 2 << hours * 3600 * 5;
    return steps;
}

QList<qint64> byteSteps() {
    QList<qint64> steps;
    // The bound keeps niceStep's arithmetic within 64 bits: the last power is 10^17, the last step
    // 5 * 10^17, and five of those are 2.5 * 10^18.
    for (qint64 power = 1; power <= qint64(1) << 58; power *= 10)
        steps << power << power * 2 << power * 5;
    return steps;
}

// Finds again the step axisOf chose, so the layout need not carry it. Rounding up to whole steps
// never passes five of them: 7000 seconds gives an axis of 7200, and 7200 gives the step of 1800
// again.
qint64 timeStepOf(qint64 axisSeconds) {
    return niceStep(std::max<qint64>(axisSeconds, 1), timeSteps());
}

qint64 axisOf(qint64 largest, const QList<qint64>& steps) {
    const qint64 step = niceStep(std::max<qint64>(largest, 1), steps);
    // At least one step, even when nothing was recorded: a largest of 0 seconds gives an axis of
    // 60. The bar heights are divided by this value, so it must not be zero.
    return std::max<qint64>(1, (largest + step - 1) / step) * step;
}

QString hoursLabel(qint64 seconds, qint64 step) {
    // Steps under an hour are whole minutes, so 5400 seconds reads "1:30 h". Longer steps are
    // whole hours and the division loses nothing.
    if (step < 3600)
        return QStringLiteral("%1:%2 h").arg(seconds / 3600).arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 h").arg(seconds / 3600);
}

QFont fontOf(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

QRgb timeBarColor() {
    return TimeBar;
}

QRgb dataBarColor() {
    return DataBar;
}

// Leaves allowanceSeconds unset; a caller that wants the line fills it in before the layout.
ChartData chartData(const Report& report) {
    ChartData data;
    // A bar's bytes stay empty until a row with a volume reaches it. A volume of zero still counts
    // as data and brings in the data axis.
    const auto addBytes = [](ChartBar& bar, const std::optional<Volume>& volume) {
        if (volume)
            bar.bytes = bar.bytes.value_or(0) + volume->received + volume->sent;
    };
    // A report of days without a begin date falls through to the bars of months.
    if (report.kind == Kind::Days && report.query.begin) {
        const QDate first(report.query.begin->year(), report.query.begin->month(), 1);
        data.title = QStringLiteral("Time a day, %1 %2")
                         .arg(EnglishMonths.monthName(first.month()), QString::number(first.year()));
        for (int d = 1; d <= first.daysInMonth(); ++d)
            data.bars.append(ChartBar{QString::number(d), 0, std::nullopt});
        for (const DayRow& row : report.days) {
            // Bars are found by day number alone, so a row of another month would otherwise add to
            // the same day of this one.
            if (row.date.year() != first.year() || row.date.month() != first.month())
                continue;
            ChartBar& bar = data.bars[row.date.day() - 1];
            bar.seconds += row.seconds;
            addBytes(bar, row.volume);
        }
        return data;
    }
    data.title = QStringLiteral("Time a month");
    // Holds indexes, not pointers, because appending to the list can move its bars. Bars keep the
    // order in which their months first appear, and a month without a row gets none.
    QHash<int, qsizetype> barOfMonth;
    for (const MonthRow& row : report.months) {
        // Unique with months 1 to 12: December 2025 is 24312 and January 2026 is 24313.
        const int key = row.year * 12 + row.month;
        auto found = barOfMonth.constFind(key);
        if (found == barOfMonth.constEnd()) {
            // "2026-09": a month name and two digits ("Sep 26") would read as a date.
            data.bars.append(ChartBar{QStringLiteral("%1-%2").arg(row.year).arg(row.month, 2, 10, QLatin1Char('0')), 0,
                                      std::nullopt});
            found = barOfMonth.insert(key, data.bars.size() - 1);
        }
        ChartBar& bar = data.bars[*found];
        bar.seconds += row.seconds;
        addBytes(bar, row.volume);
    }
    return data;
}

ChartLayout chartLayout(const ChartData& data, QSize size) {
    ChartLayout layout;
    qint64 mostSeconds = 0;
    std::optional<qint64> mostBytes;
    for (const ChartBar& bar : data.bars) {
        mostSeconds = std::max(mostSeconds, bar.seconds);
        if (bar.bytes)
            mostBytes = std::max(mostBytes.value_or(0), *bar.bytes);
    }
    // The allowance line stays within the plot, above the bars it is measured against.
    layout.axisSeconds = axisOf(std::max(mostSeconds, data.allowanceSeconds.value_or(0)), timeSteps());
    if (mostBytes)
        layout.axisBytes = axisOf(*mostBytes, byteSteps());

    const int left = 64;
    // The wider margin makes room for the data axis's labels.
    const int right = mostBytes ? 72 : 20;
    const int top = 40;
    const int bottom = 36;
    layout.plot =
        QRectF(left, top, std::max(size.width() - left - right, 10), std::max(size.height() - top - bottom, 10));

    // Counting at least one bar keeps the slot's width finite for an empty chart.
    const qsizetype n = std::max<qsizetype>(data.bars.size(), 1);
    const double slot = layout.plot.width() / double(n);
    const double plotHeight = layout.plot.height();
    // Positions are whole pixels from the plot's left, and a bar is at least one pixel wide
    // however narrow its slot. On a plot 224 high, 1800 seconds of an axis of 7200 stands 56 high.
    const auto bar = [&](double from, double width, qint64 value, qint64 axis) {
        const double x = std::floor(layout.plot.left() + from);
        const double w = std::max(1.0, std::floor(width));
        const double h = std::round(double(value) * plotHeight / double(axis));
        return QRectF(x, layout.plot.bottom() - h, w, h);
    };
    for (qsizetype i = 0; i < data.bars.size(); ++i) {
        const ChartBar& b = data.bars.at(i);
        // With data, two bars of 40% touch in the middle of the slot; without, one bar takes 70%
        // of it.
        if (mostBytes) {
            layout.timeBars.append(bar(slot * i + slot * 0.1, slot * 0.4, b.seconds, layout.axisSeconds));
            // A bar without data still gets a rectangle, so that both lists keep the indexes of
            // data.bars.
            layout.dataBars.append(bar(slot * i + slot * 0.5, slot * 0.4, b.bytes.value_or(0), layout.axisBytes));
        } else {
            layout.timeBars.append(bar(slot * i + slot * 0.15, slot * 0.7, b.seconds, layout.axisSeconds));
        }
    }
    if (data.allowanceSeconds)
        layout.allowanceY =
            std::round(layout.plot.bottom() - double(*data.allowanceSeconds) * plotHeight / double(layout.axisSeconds));
    return layout;
}

QRgb allowanceColor() {
    return Allowance;
}

QImage drawChart(const ChartData& data, QSize size, qreal scale) {
    const ChartLayout layout = chartLayout(data, size);
    QImage image(QSize(qRound(size.width() * scale), qRound(size.height() * scale)), QImage::Format_RGB32);
    // Set before the painter is opened, so that everything below is drawn in logical pixels and
    // `scale` appears nowhere else.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);

    QPainter p(&image);
    const QRectF plot = layout.plot;
    const QFont font = fontOf(FontPixels);
    const QFontMetrics metrics(font);

    p.setFont(fontOf(TitlePixels, true));
    p.setPen(QColor(Axis));
    p.drawText(QRectF(0, 8, size.width(), 24), Qt::AlignHCenter | Qt::AlignVCenter, data.title);
    p.setFont(font);

    // The grid and the time axis's labels on the left, the data axis's on the right.
    const qint64 timeStep = timeStepOf(layout.axisSeconds);
    // The axis is a whole number of steps, so the last label falls exactly on the plot's top edge.
    for (qint64 s = 0; s <= layout.axisSeconds; s += timeStep) {
        const double y = std::round(plot.bottom() - double(s) * plot.height() / double(layout.axisSeconds));
        if (s > 0)
            p.fillRect(QRectF(plot.left(), y, plot.width(), 1), QColor(Grid));
        p.drawText(QRectF(0, y - 10, plot.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter, hoursLabel(s, timeStep));
    }
    if (layout.axisBytes > 0) {
        const qint64 byteStep = niceStep(layout.axisBytes, byteSteps());
        for (qint64 b = 0; b <= layout.axisBytes; b += byteStep) {
            const double y = std::round(plot.bottom() - double(b) * plot.height() / double(layout.axisBytes));
            p.drawText(QRectF(plot.right() + 8, y - 10, size.width() - plot.right() - 8, 20),
                       Qt::AlignLeft | Qt::AlignVCenter, b == 0 ? QStringLiteral("0") : sizeText(b));
        }
    }

    // Filled after the grid, so the bars cover its lines; the allowance line comes later and
    // crosses the bars.
    for (const QRectF& bar : layout.timeBars)
        p.fillRect(bar, QColor(TimeBar));
    for (const QRectF& bar : layout.dataBars)
        p.fillRect(bar, QColor(DataBar));

    if (layout.allowanceY) {
        QPen pen{QColor(Allowance)};
        pen.setWidth(2);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawLine(QPointF(plot.left(), *layout.allowanceY), QPointF(plot.right(), *layout.allowanceY));
        // Text is drawn with the current pen, so without this the labels and legend would take the
        // allowance's colour.
        p.setPen(QColor(Axis));
    }

    // The axes, outside the plot so that they never cover a bar.
    p.fillRect(QRectF(plot.left() - 1, plot.top(), 1, plot.height() + 1), QColor(Axis));
    p.fillRect(QRectF(plot.left() - 1, plot.bottom(), plot.width() + 1, 1), QColor(Axis));
    if (layout.axisBytes > 0)
        p.fillRect(QRectF(plot.right(), plot.top(), 1, plot.height() + 1), QColor(Axis));

    // As many bar labels as fit, evenly.
    const qsizetype n = data.bars.size();
    if (n > 0) {
        const double slot = plot.width() / double(n);
        int widest = 1;
        for (const ChartBar& bar : data.bars)
            widest = std::max(widest, metrics.horizontalAdvance(bar.label));
        // Six pixels are kept between labels. If the widest is 14 and a slot 16, 20 / 16 rounds up
        // to 2 and every second bar is labelled.
        const qsizetype every = std::max<qsizetype>(1, qsizetype(std::ceil((widest + 6) / slot)));
        for (qsizetype i = 0; i < n; i += every) {
            const double centre = plot.left() + slot * (double(i) + 0.5);
            p.drawText(QRectF(centre - 40, plot.bottom() + 4, 80, 18), Qt::AlignHCenter | Qt::AlignTop,
                       data.bars.at(i).label);
        }
    }

    // The legend, top right.
    const auto legend = [&](double right, QRgb color, const QString& text) {
        const double width = metrics.horizontalAdvance(text);
        const double x = right - width;
        p.fillRect(QRectF(x - 16, 14, 10, 10), QColor(color));
        p.drawText(QRectF(x, 10, width + 2, 18), Qt::AlignLeft | Qt::AlignVCenter, text);
        return x - 28;
    };
    double right = size.width() - 12;
    if (layout.allowanceY)
        right = legend(right, Allowance, QStringLiteral("Allowance"));
    if (layout.axisBytes > 0)
        right = legend(right, DataBar, QStringLiteral("Data"));
    legend(right, TimeBar, QStringLiteral("Time"));
    return image;
}

} // namespace report
