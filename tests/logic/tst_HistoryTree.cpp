// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryTree.h"
#include "platform/DateTime.h"

#include <QTest>

using namespace history;
using platform::FormatSettings;

namespace {

// Any name but the one tested for, the empty one included, gives day, month, year. The month names
// are set here so that the expected texts do not depend on the machine's language.
FormatSettings settingsNamed(const QString& name) {
    FormatSettings s;
    using F = FormatSettings::Field;
    s.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    if (name == QLatin1String("M/d/yy with a dot between the hours")) {
        // In this order 9/12/98 is 12 September, where the other settings would read 9 December.
        s.shortDate = {{F::Month, 1}, {F::Day, 1}, {F::Year, 2}};
        s.timeSeparator = QLatin1Char('.');
    } else {
        s.shortDate = {{F::Day, 2}, {F::Month, 2}, {F::Year, 2}};
    }
    return s;
}

// The tree as an outline: a month a line, its days indented under it.
QStringList outline(const HistoryTree& tree) {
    // Only the node texts, totals included, go into the outline; a tree's error is not in it, so
    // tests must compare that separately.
    QStringList lines;
    for (const HistoryMonthNode& month : tree.months) {
        lines.append(month.text);
        for (const HistoryDayNode& day : month.days)
            lines.append(QStringLiteral("    ") + day.text);
    }
    return lines;
}

// The start stands in for the end as well, since the totals come from the duration field. Two
// blanks part the fields: "12/09/98 10:00:00", "01:00:00" gives "12/09/98 10:00:00  12/09/98
// 10:00:00  01:00:00  Office". An empty name leaves the line ending in two blanks.
QString line(const char* start, const char* duration, const char* name = "Office") {
    return QStringLiteral("%1  %1  %2  %3").arg(QLatin1String(start), QLatin1String(duration), QLatin1String(name));
}

} // namespace

// History lines are built into a tree of months and days here, and the tree is compared as an
// indented outline. The helpers above supply fixed settings and well-formed lines, so a row shows
// only what matters to it. Rows that read through must leave no error; rows with a bad last line
// must keep the nodes made so far and name that line. The remaining tests cover the total texts,
// the line count of a day, and the way back from a node's text to its lines.
class TestHistoryTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildsMonthsAndDaysWithTheirTotals_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("tree");
        const QString dmy = QStringLiteral("dd/MM/yy");

        QTest::newRow("no lines") << dmy << QStringList{} << QStringList{};
        QTest::newRow("one connection") << dmy << QStringList{line("12/09/98 14:03:27", "01:06:33")}
                                        << QStringList{"September 98 = 01:06:33", "    12/09/98  = 01:06:33"};
        // 01:00:00 and 00:30:05 add up to 01:30:05; the second line has no connection name and
        // still counts.
        QTest::newRow("two connections on one day")
            << dmy << QStringList{line("12/09/98 10:00:00", "01:00:00"), line("12/09/98 20:00:00", "00:30:05", "")}
            << QStringList{"September 98 = 01:30:05", "    12/09/98  = 01:30:05"};
        QTest::newRow("two days of one month")
            << dmy << QStringList{line("12/09/98 10:00:00", "01:00:00"), line("13/09/98 10:00:00", "02:00:00")}
            << QStringList{"September 98 = 03:00:00", "    12/09/98  = 01:00:00", "    13/09/98  = 02:00:00"};
        QTest::newRow("two months, each with its own total")
            << dmy
            << QStringList{line("30/09/98 10:00:00", "01:00:00"), line("01/10/98 10:00:00", "02:00:00"),
                           line("02/10/98 10:00:00", "00:00:07")}
            << QStringList{"September 98 = 01:00:00", "    30/09/98  = 01:00:00", "October 98 = 02:00:07",
                           "    01/10/98  = 02:00:00", "    02/10/98  = 00:00:07"};
        // Three times 10 hours must show as 30:00:00, where a clock time would wrap to 06:00:00.
        QTest::newRow("a day of 30 hours does not wrap")
            << dmy
            << QStringList{line("12/09/98 00:10:00", "10:00:00"), line("12/09/98 10:20:00", "10:00:00"),
                           line("12/09/98 20:30:00", "10:00:00"), line("13/09/98 10:00:00", "01:00:00")}
            << QStringList{"September 98 = 31:00:00", "    12/09/98  = 30:00:00", "    13/09/98  = 01:00:00"};
        // Five days of 23 hours make 115 hours, and 08:45:06 more gives 123:45:06.
        QTest::newRow("a month of 123:45:06")
            << dmy << QStringList{line("01/09/98 00:00:01", "23:00:00"), line("02/09/98 00:00:01", "23:00:00"),
                                  line("03/09/98 00:00:01", "23:00:00"), line("04/09/98 00:00:01", "23:00:00"),
                                  line("05/09/98 00:00:01", "23:00:00"), line("06/09/98 00:00:01", "08:45:06")}
            << QStringList{"September 98 = 123:45:06", "    01/09/98  = 23:00:00", "    02/09/98  = 23:00:00",
                           "    03/09/98  = 23:00:00", "    04/09/98  = 23:00:00", "    05/09/98  = 23:00:00",
                           "    06/09/98  = 08:45:06"};
        // A line joins a day node only if it directly follows that day's lines; the second 12/09
        // opens a node of its own. The month still adds all three: 1 + 2 + 4 = 7 seconds.
        QTest::newRow("days 12, 13, 12 give three day nodes")
            << dmy
            << QStringList{line("12/09/98 10:00:00", "00:00:01"), line("13/09/98 10:00:00", "00:00:02"),
                           line("12/09/98 11:00:00", "00:00:04")}
            << QStringList{"September 98 = 00:00:07", "    12/09/98  = 00:00:01", "    13/09/98  = 00:00:02",
                           "    12/09/98  = 00:00:04"};
        // Months are grouped by neighbouring lines too: September's 1 and 4 seconds stay in two
        // nodes and are not added to 5.
        QTest::newRow("a month that comes back gets a second node")
            << dmy
            << QStringList{line("12/09/98 10:00:00", "00:00:01"), line("01/10/98 10:00:00", "00:00:02"),
                           line("13/09/98 10:00:00", "00:00:04")}
            << QStringList{"September 98 = 00:00:01",  "    12/09/98  = 00:00:01", "October 98 = 00:00:02",
                           "    01/10/98  = 00:00:02", "September 98 = 00:00:04",  "    13/09/98  = 00:00:04"};
        // The whole 2 hours go to 12/09, although one of them passed on 13/09; nothing is split at
        // midnight.
        QTest::newRow("past midnight counts under its start day")
            << dmy
            << QStringList{QStringLiteral("12/09/98 23:00:00  13/09/98 01:00:00  02:00:00  ppp0"),
                           line("13/09/98 10:00:00", "00:10:00")}
            << QStringList{"September 98 = 02:10:00", "    12/09/98  = 02:00:00", "    13/09/98  = 00:10:00"};
        // The start field has no time part here and must still be read as a date.
        QTest::newRow("a start at midnight is the date alone")
            << dmy << QStringList{QStringLiteral("12/09/98  12/09/98 00:30:00  00:30:00  ppp0")}
            << QStringList{"September 98 = 00:30:00", "    12/09/98  = 00:30:00"};
        // Single digits and trailing blanks in the duration are accepted, and the total is written
        // out in full as 01:02:03. The two blanks inside the name must not shift the fields before
        // it.
        QTest::newRow("a name with two blanks and a hand-written short time")
            << dmy << QStringList{line("12/09/98 10:00:00", "1:2:3   ", "My  ISP")}
            << QStringList{"September 98 = 01:02:03", "    12/09/98  = 01:02:03"};
        // 01.06.33 and 23.00.00 are read with the dot, but their sum of 24:06:33 is past a day's
        // clock and is written with colons.
        QTest::newRow("the settings' date order and time separator")
            << QStringLiteral("M/d/yy with a dot between the hours")
            << QStringList{line("9/12/98 10.00.00", "01.06.33"), line("9/12/98 12.00.00", "23.00.00")}
            << QStringList{"September 98 = 24:06:33", "    9/12/98  = 24:06:33"};
        // The hours of a single connection may pass 24 as well: 25:10:00 and 100:00:00 give
        // 125:10:00.
        QTest::newRow("a connection of 25 hours 10 minutes reads its true length")
            << dmy << QStringList{line("12/09/98 10:00:00", "25:10:00"), line("12/09/98 11:00:00", "100:00:00", "")}
            << QStringList{"September 98 = 125:10:00", "    12/09/98  = 125:10:00"};
        QTest::newRow("a long length with the settings' time separator")
            << QStringLiteral("M/d/yy with a dot between the hours")
            << QStringList{line("9/12/98 10.00.00", "24.00.01")}
            << QStringList{"September 98 = 24:00:01", "    9/12/98  = 24:00:01"};
        // Under 24 hours the day's total takes the separator of the settings, while the month's
        // total has colons whatever its size.
        QTest::newRow("a day just under 24 hours keeps its clock text")
            << QStringLiteral("M/d/yy with a dot between the hours")
            << QStringList{line("9/12/98 10.00.00", "23.59.59")}
            << QStringList{"September 98 = 23:59:59", "    9/12/98  = 23.59.59"};
    }
    void buildsMonthsAndDaysWithTheirTotals() {
        QFETCH(QString, settings);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, tree);
        // The year is passed in as a fixed 1998, the year of the test lines, not taken from the
        // clock.
        const HistoryTree built =
            buildHistoryTree(HistoryLineList(lines), settingsNamed(settings), 1998, "Monitor.log");
        // Compared first, so that a line that fails to read shows its message and not just a
        // shorter outline.
        QCOMPARE(built.error, QString());
        QCOMPARE(outline(built), tree);
    }

    void aLineItCannotReadStopsItThere_data() {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("error");
        QTest::newRow("a date out of range, after a closed day")
            << QStringList{line("12/09/98 10:00:00", "01:00:00"), line("13/09/98 10:00:00", "02:00:00"),
                           line("31/09/98 10:00:00", "00:00:01")}
            << QStringList{"September 98", "    12/09/98  = 01:00:00", "    13/09/98 "}
            << "'31/09/98 ' is not a valid date. File \"/home/u/Monitor.log\", line 3.";
        // An empty line inside the history is an error, not something to skip; its date is the
        // empty text quoted in the message.
        QTest::newRow("an empty line") << QStringList{line("12/09/98 10:00:00", "01:00:00"), QString()}
                                       << QStringList{"September 98", "    12/09/98 "}
                                       << "'' is not a valid date. File \"/home/u/Monitor.log\", line 2.";
        // 25 hours would be accepted, 61 minutes are not. The date is read before the duration, so
        // the node for 13/09 is already there when the line fails.
        QTest::newRow("a duration that is not a time, on a new day")
            << QStringList{line("12/09/98 10:00:00", "01:00:00"), line("13/09/98 10:00:00", "25:61:00")}
            << QStringList{"September 98", "    12/09/98  = 01:00:00", "    13/09/98 "}
            << "'25:61:00' is not a valid time. File \"/home/u/Monitor.log\", line 2.";
        // The date is readable and gets its node. With no separators to go by, the eight
        // characters from the third on are taken for the duration, which is the text the message
        // quotes.
        QTest::newRow("a line without separators")
            << QStringList{QStringLiteral("12/09/98 garbage")} << QStringList{"September 98", "    12/09/98 "}
            << "'/09/98 g' is not a valid time. File \"/home/u/Monitor.log\", line 1.";
    }
    void aLineItCannotReadStopsItThere() {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, tree);
        QFETCH(QString, error);
        const HistoryTree built =
            buildHistoryTree(HistoryLineList(lines), settingsNamed({}), 1998, QStringLiteral("/home/u/Monitor.log"));
        QCOMPARE(outline(built), tree);
        QCOMPARE(built.error, error);
        // Every row puts its bad line last, and errorLine counts from 1, so it equals the number
        // of lines. A new row must keep to that.
        QCOMPARE(built.errorLine, lines.size());
    }

    void sameBytesInOtherEncodingsAreOneDay() {
        // A hand-edited line in Latin-1 and a line the program wrote in UTF-8: one day by their text.
        const HistoryLineList lines = HistoryLineList::fromFileBytes(
            "12/09/98 10:00:00  x  00:00:01  B\xc3\xbcro\r\n12/09/98 11:00:00  x  00:00:02  B\xfcro\r\n");
        QCOMPARE(outline(buildHistoryTree(lines, settingsNamed({}), 1998, {})),
                 (QStringList{"September 98 = 00:00:03", "    12/09/98  = 00:00:03"}));
    }

    void totalsAreExactPastAnyLimit() {
        QCOMPARE(dayTotalText(86399, settingsNamed({})), QStringLiteral("23:59:59"));
        // 86400 seconds is the first total that no clock time can show.
        QCOMPARE(dayTotalText(86400, settingsNamed({})), QStringLiteral("24:00:00"));
        // 3,000,000,000 seconds do not fit a signed 32-bit number, hence the qint64 on the first
        // factor. 833333 hours are 2,999,998,800 seconds, and the 1200 left over are 20 minutes.
        QCOMPARE(monthTotalText(qint64(3) * 1000 * 1000 * 1000), QStringLiteral("833333:20:00"));
    }

    void everyDayCountsItsLines() {
        const QStringList lines{line("12/09/98 10:00:00", "01:00:00"), line("12/09/98 11:00:00", "01:00:00"),
                                line("13/09/98 10:00:00", "01:00:00"), line("12/09/98 12:00:00", "01:00:00")};
        const HistoryTree tree = buildHistoryTree(HistoryLineList(lines), settingsNamed({}), 1998, {});
        QList<qsizetype> counts;
        for (const HistoryMonthNode& month : tree.months) {
            for (const HistoryDayNode& day : month.days)
                counts << day.lines;
        }
        // The count belongs to the node, not to the date: the last 12/09 line comes after 13/09
        // and is counted in a third node.
        QCOMPARE(counts, (QList<qsizetype>{2, 1, 1}));
    }

    void dayRowsMatchTheDateKeyExactly_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QStringList>("starts");
        // Lines are found by date through the whole list, even with other days in between. The
        // total in the node's text plays no part: the two lines found add up to 5 seconds, not 7.
        QTest::newRow("a day node") << "12/09/98  = 00:00:07" << QStringList{"12/09/98 10:00:00", "12/09/98 11:00:00"};
        // What stands before the blank here is "September", which is no line's date, so nothing is
        // found.
        QTest::newRow("a month node") << "September 98 = 00:00:07" << QStringList{};
        QTest::newRow("the root") << "Konnarit" << QStringList{"", ""};
        // The key is compared as text: the ü of the node finds the line that holds it as the
        // single byte 0xFC.
        QTest::newRow("a day in Latin-1") << QStringLiteral("1ü/09/98  = 00:00:01") << QStringList{"1ü/09/98"};
    }
    void dayRowsMatchTheDateKeyExactly() {
        QFETCH(QString, node);
        QFETCH(QStringList, starts);
        // The root's empty date key finds the lines without a blank: the empty line and "x".
        const HistoryLineList lines = HistoryLineList::fromFileBytes("12/09/98 10:00:00  e  00:00:01  a\r\n"
                                                                     "13/09/98 10:00:00  e  00:00:02  b\r\n"
                                                                     "\r\n"
                                                                     "x\r\n"
                                                                     "12/09/98 11:00:00  e  00:00:04  \r\n"
                                                                     "1\xfc/09/98  e  00:00:01  c\r\n");
        QStringList found;
        for (const HistoryFields& row : dayRows(lines, node))
            found.append(row.start);
        QCOMPARE(found, starts);
        QStringList byPlace;
        // dayLines gives places in the list where dayRows gives split fields; splitting the lines
        // at those places must give the same starts in the same order.
        for (const qsizetype i : dayLines(lines, node))
            byPlace.append(splitHistoryLine(lines.at(i)).start);
        QCOMPARE(byPlace, starts);
    }
};

QTEST_GUILESS_MAIN(TestHistoryTree)
#include "tst_HistoryTree.moc"
