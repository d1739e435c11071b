// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/ReportPlan.h"

#include <QTest>

using namespace history;

namespace {

// The lines of each page as 1-based ranges: "1-70,71".
QString pagesOf(const ReportPlan& plan) {
    // Slot lines count from 0, so 1 is added. A page whose first and last line agree is written as
    // one number: 71 lines give "1-70,71". Each page must hold at least one slot, since first()
    // and last() need an element; a plan without pages gives an empty string.
    QStringList pages;
    for (const ReportPage& page : plan.pages) {
        const int first = page.slots.first().line + 1;
        const int last = page.slots.last().line + 1;
        pages.append(first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    }
    return pages.join(QLatin1Char(','));
}

} // namespace

// Qt Test runs each function ending in _data first, then calls its namesake once for every row;
// QFETCH reads the row's columns by name, so the names must match.
class TestReportPlan : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seventyLinesToAPage_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pageCount");
        QTest::addColumn<QString>("pages");
        QTest::newRow("empty history: no page of lines") << 0 << 0 << "";
        QTest::newRow("one line") << 1 << 1 << "1";
        QTest::newRow("one full page") << 70 << 1 << "1-70";
        QTest::newRow("line 71 alone on page 2") << 71 << 2 << "1-70,71";
        QTest::newRow("two full pages") << 140 << 2 << "1-70,71-140";
        QTest::newRow("line 141 alone on page 3") << 141 << 3 << "1-70,71-140,141";
    }
    void seventyLinesToAPage() {
        QFETCH(int, count);
        QFETCH(int, pageCount);
        QFETCH(QString, pages);
        const ReportPlan plan = planReport(count, 300);
        QCOMPARE(plan.pageCount, pageCount);
        QCOMPARE(pagesOf(plan), pages);
        // Every page starts at the first slot and goes down one slot a line.
        for (const ReportPage& page : plan.pages) {
            for (qsizetype j = 0; j < page.slots.size(); ++j)
                QCOMPARE(page.slots.at(j).y, 290 + 40 * int(j));
        }
    }

    void positionsScaleFromThreeHundredDpi_data() {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QList<int>>("heading");
        QTest::addColumn<QList<int>>("columns"); // x of the number, x of the line
        QTest::addColumn<QList<int>>("slots");   // y of slot 1 and of slot 70
        QTest::addColumn<QList<int>>("footer");
        QTest::newRow("300 dpi: the design units")
            << 300 << QList{200, 150} << QList{200, 500} << QList{290, 3050} << QList{1000, 3200};
        QTest::newRow("600 dpi") << 600 << QList{400, 300} << QList{400, 1000} << QList{580, 6100} << QList{2000, 6400};
        QTest::newRow("1200 dpi, as a PDF queue says")
            << 1200 << QList{800, 600} << QList{800, 2000} << QList{1160, 12200} << QList{4000, 12800};
        // The factor is 72/300 = 0.24. The first slot shows the rounding: 290 * 0.24 = 69.6
        // becomes 70, where cutting off would give 69.
        QTest::newRow("72 dpi rounds to the nearest unit")
            << 72 << QList{48, 36} << QList{48, 120} << QList{70, 732} << QList{240, 768};
    }
    void positionsScaleFromThreeHundredDpi() {
        QFETCH(int, dpi);
        QFETCH(QList<int>, heading);
        QFETCH(QList<int>, columns);
        QFETCH(QList<int>, slots);
        QFETCH(QList<int>, footer);
        // Seventy lines fill exactly one page, so its last slot is slot 70, as the slots column
        // expects.
        const ReportPlan plan = planReport(70, dpi);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        QCOMPARE((QList{plan.headingX, plan.headingY}), heading);
        QCOMPARE((QList{plan.numberX, plan.textX}), columns);
        QCOMPARE((QList{plan.pages.first().slots.first().y, plan.pages.first().slots.last().y}), slots);
        QCOMPARE((QList{plan.footerX, plan.footerY}), footer);
    }

    void texts() {
        QCOMPARE(reportHeading(QStringLiteral("21/12/2026")), QStringLiteral("Konnarit Report 21/12/2026"));
        QCOMPARE(reportNumber(1), QStringLiteral("1. "));
        QCOMPARE(reportNumber(141), QStringLiteral("141. "));
        // Footer and credit come from two functions and are compared joined, so the spaces between
        // them count too.
        QCOMPARE(reportFooter(2, 3, QStringLiteral("21/12/2026"), QStringLiteral("01:02:03")) + reportCredit(),
                 QStringLiteral("Page 2/3   21/12/2026  01:02:03  Printed by Konnarit"));
    }
};

QTEST_GUILESS_MAIN(TestReportPlan)
#include "tst_ReportPlan.moc"
