// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/ReportChart.h"
#include "logic/history/HistoryLines.h"
#include "logic/report/Report.h"

#include <QFile>
#include <QGuiApplication>
#include <QTest>

using namespace report;

namespace {

// Checks how logged history becomes a chart, from the text of the log to the pixels of the
// picture. Log bytes are parsed into history lines, buildReport groups them by a Query, and
// chartData turns the result into titled, labelled bars; some tests fill in a ChartData by hand
// instead. drawChart then paints the data, while chartLayout gives the geometry used to find the
// bars in the picture. Both must get the same data and size, or the columns read from the image
// would miss their bars. The format settings are spelled out here, so results do not depend on the
// machine's locale.
platform::FormatSettings britishSettings() {
    platform::FormatSettings s;
    using F = platform::FormatSettings::Field;
    s.shortDate = {{F::Day, 2}, {F::Month, 2}, {F::Year, 4}};
    s.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    return s;
}

// September 2026 of the 123:45:06 fixture: five days of 23 hours, then 08:45:06.
ChartData knownMonth() {
    QFile file(QStringLiteral(KONNARIT_SOURCE_DIR "/tests/data/report/month-123-45-06.log"));
    // QVERIFY returns without a value and cannot be used in a function that returns one, so a
    // missing fixture ends the program here.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("no fixture");
    // Both ends of the range count, which gives 30 bars. The fixture's total checks out: 5 × 23
    // hours is 115, and 08:45:06 more makes 123:45:06.
    Query query{Kind::Days, QDate(2026, 9, 1), QDate(2026, 9, 30)};
    return chartData(
        buildReport(history::HistoryLineList::fromFileBytes(file.readAll()), query, britishSettings(), 2026));
}

// The height of the bar of `color` whose middle column is x, read from the picture's pixels, in
// device pixels: the run of that colour up from the bottom row of the plot.
int barHeight(const QImage& image, int x, int plotBottom, QRgb color) {
    int height = 0;
    // plotBottom is the first row below the plot, so reading starts one row above it. The colour
    // must match exactly, so the count ends at the first blended or foreign pixel, and a day
    // without a bar gives 0.
    for (int y = plotBottom - 1; y >= 0 && image.pixel(x, y) == color; --y)
        ++height;
    return height;
}

} // namespace

class TestReportChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theChartIsEnglishUnderAGermanLocale_data() {
        // Kind travels through the data table as a plain int and is cast back where the query is
        // built.
        QTest::addColumn<int>("kind"); // Kind
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("firstBar");
        QTest::newRow("days of March") << int(Kind::Days) << "Time a day, March 2026"
                                       << "1";
        QTest::newRow("months") << int(Kind::Months) << "Time a month"
                                << "2026-03";
    }
    void theChartIsEnglishUnderAGermanLocale() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, firstBar);
        // Only the month names become German; the date order stays day, month, year, so that
        // 05/03/2026 is still read as 5 March. A title made from these names would say "März 2026"
        // and fail the first row.
        platform::FormatSettings german = britishSettings();
        german.longMonthNames = {"Januar", "Februar", "März",      "April",   "Mai",      "Juni",
                                 "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
        const auto lines =
            history::HistoryLineList::fromFileBytes("05/03/2026 10:00:00  05/03/2026 11:00:00  01:00:00  Office\r\n");
        const Query query{Kind(kind), QDate(2026, 3, 1), QDate(2026, 3, 31)};
        const ChartData data = chartData(buildReport(lines, query, german, 2026));
        QCOMPARE(data.title, title);
        // value(0) gives an empty bar when the list is empty, so the comparison fails with a
        // message where an index would be out of range.
        QCOMPARE(data.bars.value(0).label, firstBar);
    }

    void theBarsOfAKnownMonthHaveTheirHeights_data() {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("on a screen") << qreal(1);
        QTest::newRow("on a HiDPI screen, twice as fine") << qreal(2);
    }
    void theBarsOfAKnownMonthHaveTheirHeights() {
        QFETCH(qreal, scale);
        const ChartData data = knownMonth();
        QCOMPARE(data.bars.size(), 30);
        QCOMPARE(data.title, QStringLiteral("Time a day, September 2026"));
        // The size is in logical pixels and the scale multiplies it: at 2 the image has 1600 by
        // 800 device pixels.
        const QImage image = drawChart(data, QSize(800, 400), scale);
        QCOMPARE(image.size(), QSize(800, 400) * scale);

        // The layout takes no scale and stays in logical pixels, so its coordinates are multiplied
        // by the scale before they are used on the image.
        const ChartLayout layout = chartLayout(data, QSize(800, 400));
        // 23 hours is under a whole day: the axis ends at 24 hours over the plot's 324 pixels.
        QCOMPARE(layout.axisSeconds, 24 * 3600);
        QCOMPARE(layout.plot.height(), 324.0);
        const int bottom = int(layout.plot.bottom() * scale);
        QList<int> heights;
        for (const QRectF& bar : layout.timeBars)
            heights.append(barHeight(image, int(bar.center().x() * scale), bottom, timeBarColor()));
        // 23 h of 24 is 310.5 pixels, 08:45:06 is 118.1.
        QList<int> wanted{311, 311, 311, 311, 311, 118};
        // The days from the 7th to the 30th have no time and therefore no bar.
        while (wanted.size() < 30)
            wanted.append(0);
        // Heights are rounded in logical pixels first and scaled afterwards. At scale 2 a 23-hour
        // bar is thus expected to be 2 × 311 = 622 pixels high, not the 621 that 2 × 310.5 would
        // give.
        for (int& h : wanted)
            h = int(h * scale);
        QCOMPARE(heights, wanted);
    }

    // A month's bar is named by its year and month in full: "Sep 26" would read as a date.
    void theMonthsAreNamedByTheirYearAndMonth() {
        QFile file(QStringLiteral(KONNARIT_SOURCE_DIR "/tests/data/report/month-123-45-06.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The query has null dates, so nothing narrows it to September, and the fixture's October
        // shows up as a second bar.
        const ChartData data = chartData(buildReport(history::HistoryLineList::fromFileBytes(file.readAll()),
                                                     Query{Kind::Months, {}, {}}, britishSettings(), 2026));
        QCOMPARE(data.bars.size(), 2);
        QCOMPARE(data.bars.at(0).label, QStringLiteral("2026-09"));
        QCOMPARE(data.bars.at(1).label, QStringLiteral("2026-10"));
    }

    void dataStandsBesideTimeOnItsOwnAxis() {
        ChartData data;
        // The largest values are 7200 seconds and 2000000000 bytes and sit in different bars, so
        // each axis has to find its own maximum. The middle bar has no data value.
        data.bars = {ChartBar{QStringLiteral("Sep 26"), 3600, 2000000000}, ChartBar{QStringLiteral("Oct 26"), 7200, {}},
                     ChartBar{QStringLiteral("Nov 26"), 1800, 500000000}};
        const QImage image = drawChart(data, QSize(600, 300));
        // Set the variable to a directory to keep the picture for viewing; the checks do not
        // depend on it.
        if (qEnvironmentVariableIsSet("KONNARIT_KEEP_CHARTS"))
            image.save(qEnvironmentVariable("KONNARIT_KEEP_CHARTS") + QStringLiteral("/time-and-data.png"));
        const ChartLayout layout = chartLayout(data, QSize(600, 300));
        QCOMPARE(layout.axisBytes, qint64(2000000000));
        QCOMPARE(layout.axisSeconds, 7200);
        const int bottom = int(layout.plot.bottom());
        const int plot = int(layout.plot.height());
        QList<int> time, bytes;
        // One index serves both lists, so the layout must hold a data bar for the middle entry
        // too, although it has no data; otherwise the third bar would be out of step.
        for (int i = 0; i < 3; ++i) {
            time.append(barHeight(image, int(layout.timeBars.at(i).center().x()), bottom, timeBarColor()));
            bytes.append(barHeight(image, int(layout.dataBars.at(i).center().x()), bottom, dataBarColor()));
        }
        // Against 7200 seconds, 3600 is half the plot, 7200 all of it and 1800 a quarter. Against
        // 2000000000 bytes, the 500000000 of the third bar is a quarter as well.
        QCOMPARE(time, (QList<int>{plot / 2, plot, plot / 4}));
        QCOMPARE(bytes, (QList<int>{plot, 0, plot / 4}));
    }

    void aChartOfNothingIsStillAPicture() {
        // Without bars or an allowance there is no largest value to scale by, yet the picture must
        // still come out in the full size asked for.
        const QImage image = drawChart(ChartData{QStringLiteral("Time a month"), {}, {}}, QSize(300, 200));
        QCOMPARE(image.size(), QSize(300, 200));
    }

    // The time allowance is a line across the plot at its height, above bars that stay under it.
    void theAllowanceIsALineAtItsHeight() {
        // The allowance of 4 hours is twice the tallest bar, so an axis fitted to the bars alone
        // would end at 2 hours and leave the line outside the plot.
        ChartData data{QStringLiteral("Time a month"),
                       {ChartBar{QStringLiteral("a"), 3600, {}}, ChartBar{QStringLiteral("b"), 7200, {}}},
                       std::optional<qint64>(4 * 3600)};
        const QSize size(400, 300);
        const ChartLayout layout = chartLayout(data, size);
        // Checked first because the value is dereferenced below, and reading an empty optional is
        // undefined.
        QVERIFY(layout.allowanceY);
        QVERIFY(layout.axisSeconds >= 4 * 3600);
        // y grows downwards, so the height is taken off the plot's bottom. On an axis of 6 hours,
        // for example, the line would stand at 4/6 of the plot's height.
        QCOMPARE(*layout.allowanceY,
                 std::round(layout.plot.bottom() - 4.0 * 3600 * layout.plot.height() / double(layout.axisSeconds)));
        const QImage image = drawChart(data, size);
        int red = 0;
        for (int x = int(layout.plot.left()); x < int(layout.plot.right()); ++x)
            red += QColor(image.pixel(x, int(*layout.allowanceY))).rgb() == QColor(allowanceColor()).rgb() ? 1 : 0;
        // A third of the plot's width is enough, so the line need not be unbroken, while a few
        // stray pixels of that colour would not pass.
        QVERIFY2(red > layout.plot.width() / 3, qPrintable(QString::number(red)));
        // With the allowance taken away, the same data must give no line position at all, not one
        // at zero.
        data.allowanceSeconds.reset();
        QVERIFY(!chartLayout(data, size).allowanceY);
    }
};

QTEST_MAIN(TestReportChart)
#include "tst_ReportChart.moc"
