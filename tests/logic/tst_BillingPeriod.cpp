// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/AllowanceWarnings.h"
#include "logic/allowance/BillingPeriod.h"
#include "logic/report/ReportPeriod.h"
#include "platform/DateTime.h"

#include <QScopeGuard>
#include <QTest>

#include <ctime>
#include <limits>

using allowance::BillingPeriod;
using allowance::PeriodStatus;
using platform::FormatSettings;

Q_DECLARE_METATYPE(std::optional<std::int64_t>)

namespace {

// Reads the text as local time, to the minute. The result therefore depends on the zone set in
// initTestCase, which Qt Test runs before it calls the data functions that use this. Text that
// does not fit the pattern gives an invalid QDateTime rather than an error, so a mistyped row
// shows up only as a failed comparison.
QDateTime at(const char* text) {
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The settings that the history lines below are written for: two-digit day, two-digit month,
// four-digit year. The computing calls get them as an argument, so that reading a line does not
// hang on the process-wide settings.
FormatSettings dayMonthYear() {
    FormatSettings s;
    using F = FormatSettings::Field;
    s.shortDate = {{F::Day, 2}, {F::Month, 2}, {F::Year, 4}};
    s.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    return s;
}

// A history line as the program writes it: start, end, duration, name.
QString line(const char* start, const char* end, const char* duration, const char* name = "ppp0") {
    // Two spaces stand between the fields. The form of arg that takes several strings fills all
    // the places in one pass, so a percent sign and digit inside one field would not be taken for
    // the place of a later one.
    return QStringLiteral("%1  %2  %3  %4")
        .arg(QLatin1String(start), QLatin1String(end), QLatin1String(duration), QLatin1String(name));
}

} // namespace

// Checks the allowance arithmetic and its texts with a fixed moment handed in as now and history
// lines built in memory, so no result depends on the day the tests run. What the tests do share is
// process-wide: the time zone and the format settings from initTestCase. A test that changes
// either has to put it back.
class TestBillingPeriod : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // A zone with daylight saving, so that a period across a change is one hour shorter or longer.
        qputenv("TZ", "Europe/Berlin");
        // qputenv changes only the environment. The C library takes the zone over when tzset is
        // called, and could otherwise go on with one it read earlier.
        tzset();
        // The calls that write texts, such as periodEndText and allowanceTipText, are given no
        // settings here, so the process-wide ones are fixed too.
        platform::setFormatSettings(dayMonthYear());
    }

    // A reset falls at midnight of the reset day, or of the month's last day where the month is
    // shorter. The shortening holds for that month alone: with reset day 29, the period from 28
    // February 2026 ends on 29 March, not on the 28th.
    void findsThePeriodOfAMoment_data() {
        QTest::addColumn<int>("resetDay");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        QTest::newRow("1st, mid-February")
            << 1 << at("2026-02-15 12:00") << at("2026-02-01 00:00") << at("2026-03-01 00:00");
        QTest::newRow("1st, its first minute")
            << 1 << at("2026-03-01 00:00") << at("2026-03-01 00:00") << at("2026-04-01 00:00");
        QTest::newRow("1st, December into the next year")
            << 1 << at("2026-12-21 08:00") << at("2026-12-01 00:00") << at("2027-01-01 00:00");
        // A minute before midnight on the 4th still belongs to the period that began on 5 January.
        // Together with the next row this pins the change to the minute.
        QTest::newRow("5th, the evening before")
            << 5 << at("2026-02-04 23:59") << at("2026-01-05 00:00") << at("2026-02-05 00:00");
        // The moment of the reset is the first of the new period, not the last of the old one.
        QTest::newRow("5th, at the reset")
            << 5 << at("2026-02-05 00:00") << at("2026-02-05 00:00") << at("2026-03-05 00:00");
        // The 3rd comes before the 5th, so the start lies a month back, and that step has to take
        // the year back with it.
        QTest::newRow("5th, January from December")
            << 5 << at("2027-01-03 10:00") << at("2026-12-05 00:00") << at("2027-01-05 00:00");
        QTest::newRow("31st, February resets on the 28th")
            << 31 << at("2026-02-15 12:00") << at("2026-01-31 00:00") << at("2026-02-28 00:00");
        // The start was moved forward to the 28th, but the end is worked out from the reset day 31
        // again. Adding a month to the start would give 28 March.
        QTest::newRow("31st, from the 28th of February")
            << 31 << at("2026-02-28 00:00") << at("2026-02-28 00:00") << at("2026-03-31 00:00");
        QTest::newRow("31st, leap February resets on the 29th")
            << 31 << at("2028-02-28 23:00") << at("2028-01-31 00:00") << at("2028-02-29 00:00");
        QTest::newRow("31st, from the 29th of a leap February")
            << 31 << at("2028-02-29 00:00") << at("2028-02-29 00:00") << at("2028-03-31 00:00");
        QTest::newRow("30th in a leap year")
            << 30 << at("2028-02-10 00:00") << at("2028-01-30 00:00") << at("2028-02-29 00:00");
        QTest::newRow("29th in a common year")
            << 29 << at("2026-03-01 00:00") << at("2026-02-28 00:00") << at("2026-03-29 00:00");
        // April's reset is on the 30th, its last day, so the morning of the 30th is already in the
        // new period, which then runs to 31 May.
        QTest::newRow("31st, April has 30 days")
            << 31 << at("2026-04-30 09:00") << at("2026-04-30 00:00") << at("2026-05-31 00:00");
    }
    void findsThePeriodOfAMoment() {
        QFETCH(int, resetDay);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        const BillingPeriod period = allowance::billingPeriod(resetDay, now);
        QCOMPARE(period.start, start);
        QCOMPARE(period.end, end);
        // The period is half open: it contains its start and not its end. Neighbouring periods
        // thus share no moment and leave no gap, and a connection starting at midnight counts
        // once.
        QVERIFY(period.start <= now && now < period.end);
    }

    // The use, the projection at the pace so far and the daily budget left, against figures
    // worked out by hand.
    void computesUseProjectionAndBudget_data() {
        // The rows are worked out for a limit of 144000 seconds, 40 hours, set in the test below.
        // The projection is used times length divided by the time gone, rounded to the nearest
        // second. Days left are rounded up, and the daily budget is the rest divided by them,
        // rounded down: in the first row 118800 / 21 gives 5657.
        QTest::addColumn<int>("resetDay");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("projected");
        QTest::addColumn<int>("daysLeft");
        QTest::addColumn<qint64>("dailyLeft");

        // 1 February to 1 March 2026: 28 days; at the 8th, 7 days gone and 21 left.
        QTest::newRow("a week of February")
            << 1
            << QStringList{line("31/01/2026 20:00:00", "31/01/2026 22:00:00", "02:00:00"),
                           line("02/02/2026 10:00:00", "02/02/2026 12:00:00", "02:00:00"),
                           line("05/02/2026 10:00:00", "05/02/2026 15:00:00", "05:00:00")}
            << at("2026-02-08 00:00") << qint64(7 * 3600) << qint64(28 * 86400) << qint64(28 * 3600) << 21
            << qint64((144000 - 7 * 3600) / 21);
        // 5 February to 5 March: what started on the 4th before midnight counts in the period before.
        QTest::newRow("a connection across the reset counts where it started")
            << 5
            << QStringList{line("04/02/2026 23:30:00", "05/02/2026 00:30:00", "01:00:00"),
                           line("05/02/2026", "05/02/2026 01:00:00", "01:00:00"),
                           line("10/02/2026 08:00:00", "10/02/2026 09:30:00", "01:30:00")}
            << at("2026-02-19 00:00") << qint64(9000) << qint64(28 * 86400) << qint64(18000) << 14
            << qint64((144000 - 9000) / 14);
        // The other side of the row above: seen a minute before the reset, the connection begun at
        // 23:30 counts here with its full hour, and the one begun at midnight does not, though it
        // is in the list. The minute left counts as one day, so the daily budget is the whole
        // rest, 144000 - 3600 = 140400.
        QTest::newRow("the period before, with the straddling connection")
            << 5
            << QStringList{line("04/02/2026 23:30:00", "05/02/2026 00:30:00", "01:00:00"),
                           line("05/02/2026", "05/02/2026 01:00:00", "01:00:00")}
            << at("2026-02-04 23:59") << qint64(3600) << qint64(31 * 86400)
            << qint64((3600LL * 31 * 86400 + (31 * 86400 - 60) / 2) / (31 * 86400 - 60)) << 1 << qint64(140400);
        // 31 January to 28 February of a common year: 28 days.
        QTest::newRow("31st in February") << 31
                                          << QStringList{line("30/01/2026 10:00:00", "30/01/2026 11:00:00", "01:00:00"),
                                                         line("31/01/2026 10:00:00", "31/01/2026 14:00:00", "04:00:00")}
                                          << at("2026-02-14 00:00") << qint64(4 * 3600) << qint64(28 * 86400)
                                          << qint64(8 * 3600) << 14 << qint64((144000 - 4 * 3600) / 14);
        // 31 January to 29 February of a leap year: 29 days.
        QTest::newRow("31st in a leap February")
            << 31 << QStringList{line("31/01/2028 10:00:00", "31/01/2028 12:00:00", "02:00:00")}
            << at("2028-02-15 00:00") << qint64(7200) << qint64(29 * 86400)
            << qint64((7200LL * 29 * 86400 + 15 * 86400 / 2) / (15 * 86400)) << 14 << qint64((144000 - 7200) / 14);
        // 15 March to 15 April 2026 in Berlin: the clocks go forward on the 29th, so the period is
        // an hour short of 31 days and the 1st of April an hour short of 17 days into it.
        QTest::newRow("a daylight-saving change inside the period")
            << 15 << QStringList{line("16/03/2026 10:00:00", "16/03/2026 20:00:00", "10:00:00")}
            << at("2026-04-01 00:00") << qint64(36000) << qint64(31 * 86400 - 3600) << qint64(65720) << 14
            << qint64(108000 / 14);
        // The help's worked example: 24 hours in 16 of 31 days.
        QTest::newRow("the worked example of the help")
            << 5
            << QStringList{line("06/12/2026 08:00:00", "06/12/2026 20:00:00", "12:00:00"),
                           line("15/12/2026 08:00:00", "15/12/2026 20:00:00", "12:00:00")}
            << at("2026-12-21 00:00") << qint64(24 * 3600) << qint64(31 * 86400) << qint64(46 * 3600 + 1800) << 15
            << qint64(3840);
        // No time has gone by, so there is no pace to project from and nothing to divide by: the
        // projection is expected to be 0. All 28 days are still left.
        QTest::newRow("at the period's first moment") << 1 << QStringList{} << at("2026-02-01 00:00") << qint64(0)
                                                      << qint64(28 * 86400) << qint64(0) << 28 << qint64(144000 / 28);
        // 46 hours are used of 40, so the daily budget is 0 and not a negative number. Three and a
        // half days are gone: 46 hours times 28 / 3.5 makes a projection of 368 hours, and the
        // 24.5 days left count as 25.
        QTest::newRow("past the allowance")
            << 1
            << QStringList{line("01/02/2026 00:00:00", "01/02/2026 23:00:00", "23:00:00"),
                           line("02/02/2026 00:00:00", "02/02/2026 23:00:00", "23:00:00")}
            << at("2026-02-04 12:00") << qint64(46 * 3600) << qint64(28 * 86400)
            << qint64((46LL * 3600 * 28 * 86400 + 302400 / 2) / 302400) << 25 << qint64(0);
        // The unreadable line stands between two good ones, so the reading has to go on past it in
        // either direction: both hours count, and 2 hours in 7 of 28 days project to 8.
        QTest::newRow("an unreadable line is passed over")
            << 1
            << QStringList{line("02/02/2026 10:00:00", "02/02/2026 11:00:00", "01:00:00"), QStringLiteral("garbage"),
                           line("03/02/2026 10:00:00", "03/02/2026 11:00:00", "01:00:00")}
            << at("2026-02-08 00:00") << qint64(7200) << qint64(28 * 86400) << qint64(8 * 3600) << 21
            << qint64((144000 - 7200) / 21);
    }
    // Goes from the history lines to the finished status in one call. Only the time limit is set,
    // no source of bytes is given and no connection runs, so what is compared comes from the
    // recorded seconds alone.
    void computesUseProjectionAndBudget() {
        QFETCH(int, resetDay);
        QFETCH(QStringList, lines);
        QFETCH(QDateTime, now);
        QFETCH(qint64, used);
        QFETCH(qint64, length);
        QFETCH(qint64, projected);
        QFETCH(int, daysLeft);
        QFETCH(qint64, dailyLeft);
        allowance::Allowance allowance;
        allowance.seconds = 144000;
        allowance.resetDay = resetDay;
        const PeriodStatus status =
            allowance::periodStatus(allowance, history::HistoryLineList(lines), {}, now, std::nullopt, dayMonthYear());
        QCOMPARE(status.usedSeconds, used);
        QCOMPARE(status.lengthSeconds, length);
        QCOMPARE(status.projectedSeconds, projected);
        QCOMPARE(status.daysLeft, daysLeft);
        QVERIFY(status.time.has_value());
        QCOMPARE(status.time->used, used);
        // What is left stops at 0 once the limit is passed, as with 46 of 40 hours.
        QCOMPARE(status.time->left, std::max<qint64>(0, 144000 - used));
        QCOMPARE(status.time->dailyLeft, dailyLeft);
        QCOMPARE(status.time->projected, projected);
        // The percentage is rounded down, so a share is not shown as reached too early: 25200 of
        // 144000 seconds is 17.5 % and gives 17. It is not capped at 100: 46 of 40 hours gives
        // 115.
        QCOMPARE(status.time->percent, int(used * 100 / 144000));
        QVERIFY(!status.data.has_value());
        // Without a source the bytes are unknown, which is an empty optional and not a 0.
        QVERIFY(!status.usedBytes.has_value());
    }

    // Two kinds of line count as unread: one that is no history line at all, and one dated within
    // the period whose duration cannot be read. Neither adds to the seconds or to the connections.
    void unreadLinesAreCounted() {
        const BillingPeriod period = allowance::billingPeriod(1, at("2026-02-08 00:00"));
        const allowance::PeriodUse use = allowance::periodUse(
            period,
            history::HistoryLineList{line("02/02/2026 10:00:00", "02/02/2026 11:00:00", "01:00:00"), "garbage",
                                     line("03/02/2026 10:00:00", "03/02/2026 11:00:00", "1 hour")},
            {}, dayMonthYear());
        QCOMPARE(use.seconds, 3600);
        QCOMPARE(use.connections, 1);
        QCOMPARE(use.unreadLines, 2);
    }

    // The lines of days from the period's end on are not the period's: passed over on their date
    // keys, they are not read further (a broken duration there is nothing the period counts).
    void linesAfterThePeriodArePassedOverOnTheirDates() {
        // The period ends at midnight of 1 March, so the line of that very day is already outside
        // it. Its broken duration is the same that counted as unread in the test above, where the
        // line was dated inside the period.
        const BillingPeriod period = allowance::billingPeriod(1, at("2026-02-08 00:00"));
        const allowance::PeriodUse use = allowance::periodUse(
            period,
            history::HistoryLineList{line("02/02/2026 10:00:00", "02/02/2026 11:00:00", "01:00:00"),
                                     line("01/03/2026 10:00:00", "01/03/2026 11:00:00", "1 hour"),
                                     line("05/03/2026 10:00:00", "05/03/2026 11:00:00", "01:00:00")},
            {}, dayMonthYear());
        QCOMPARE(use.seconds, 3600);
        QCOMPARE(use.connections, 1);
        // 0, because a line outside the period is not the period's to report, whatever its
        // duration looks like.
        QCOMPARE(use.unreadLines, 0);
    }

    // A history of many lines is read back in pieces, on several threads, and counts as the walk
    // from its last line back to the first that started before the period: what stands before that
    // line is never the period's, and lines of days after the period are passed over.
    void aLongHistoryIsReadBackToThePeriodsStart_data() {
        // Each row changes one thing against the row before it, so a failure points at what was
        // added: the lines after the period, the stray line, the bytes, the index.
        QTest::addColumn<int>("linesAfter");
        QTest::addColumn<bool>("strayLine");
        QTest::addColumn<bool>("withBytes");
        QTest::addColumn<bool>("indexed");
        QTest::newRow("the period at the end") << 0 << false << false << false;
        QTest::newRow("the period followed by years of lines") << 20000 << false << false << false;
        QTest::newRow("a line from before the period among the period's") << 20000 << true << false << false;
        QTest::newRow("with bytes, found by the lines' places") << 20000 << true << true << false;
        QTest::newRow("with bytes, the lines indexed") << 20000 << true << true << true;
    }
    // Writes a history of tens of thousands of lines and keeps the expected sums while writing it,
    // then compares them with what periodUse reads back. The sums follow a plain walk over the
    // lines, so dividing the work must not change the result.
    void aLongHistoryIsReadBackToThePeriodsStart() {
        QFETCH(int, linesAfter);
        QFETCH(bool, strayLine);
        QFETCH(bool, withBytes);
        QFETCH(bool, indexed);
        const BillingPeriod period = allowance::billingPeriod(1, at("2026-02-08 00:00"));
        QByteArray file;
        // The place of the next line in the file, counted from 0. It is also the index under which
        // the source of bytes will be asked for that line, so it has to grow with each line
        // written, counted or not.
        qsizetype count = 0;
        // What the period used, counted as the lines are written; a line from before the period
        // wipes out what came before it.
        allowance::PeriodUse expected;
        // Appends one line and books it as the reader should see it: counts for a connection of 60
        // seconds within the period, unread for one whose duration cannot be read. Lines outside
        // the period pass false for both.
        const auto add = [&](const QString& text, bool counts, bool unread) {
            file += text.toLatin1() + "\r\n";
            if (counts) {
                expected.seconds += 60;
                ++expected.connections;
                // Has to agree with bytesOf below: only lines at even places have bytes, as many
                // as their place. The expected bytes stay unset until the first such line, as they
                // do when nothing is known.
                if (withBytes && count % 2 == 0)
                    expected.bytes = expected.bytes.value_or(0) + count;
            }
            expected.unreadLines += unread;
            ++count;
        };
        // January lines, outside the period. They make the walk back end at a line that started
        // earlier instead of at the start of the file.
        for (int n = 0; n < 3000; ++n)
            add(line("10/01/2026 10:00:00", "10/01/2026 10:01:00", "00:01:00"), false, false);
        expected = {};
        for (int n = 0; n < 40000; ++n) {
            // Reading back from the end stops at this line of 31 January, so the 30000 period
            // lines before it are lost to the count and the expected sums start again from
            // nothing. The 10000 good lines after it remain, 600000 seconds, with 20 unread ones.
            if (strayLine && n == 30000) {
                add(line("31/01/2026 23:00:00", "31/01/2026 23:01:00", "00:01:00"), false, false);
                expected = {};
            }
            // An extra line goes in before the good one, once in 500: 80 in all. Each also moves
            // the lines after it by one place, which changes the ones that have bytes.
            if (n % 500 == 7)
                add(line("03/02/2026 10:00:00", "03/02/2026 10:01:00", "a minute"), false, true);
            add(line("03/02/2026 10:00:00", "03/02/2026 10:01:00", "00:01:00"), true, false);
        }
        // Years after the period, one line in a hundred has a broken duration. These must not show
        // up among the unread lines, since their date alone rules them out.
        for (int n = 0; n < linesAfter; ++n)
            add(line("05/03/2027 10:00:00", "05/03/2027 10:01:00", n % 100 == 0 ? "broken" : "00:01:00"), false, false);
        const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(file);
        // Asking for the size first is all that sets the indexed row apart from the one before it.
        // The figures expected are the same, so the result may not depend on whether the list was
        // asked about its lines beforehand.
        if (indexed)
            QCOMPARE(lines.size(), count);
        // The bytes depend on the place of the line in the whole list. If a piece of the history
        // numbered its lines from its own beginning, the sum would come out wrong even with the
        // right number of lines.
        const allowance::LineBytes bytesOf = [](qsizetype index, QByteArrayView) {
            return index % 2 == 0 ? std::optional<std::int64_t>(index) : std::nullopt;
        };
        // An empty LineBytes means that no usage is known; the expected bytes are then unset as
        // well.
        const allowance::PeriodUse use =
            allowance::periodUse(period, lines, withBytes ? bytesOf : allowance::LineBytes(), dayMonthYear());
        QCOMPARE(use.seconds, expected.seconds);
        QCOMPARE(use.connections, expected.connections);
        QCOMPARE(use.unreadLines, expected.unreadLines);
        QCOMPARE(use.bytes, expected.bytes);
    }

    // The running connection counts live, where it started; a base from before the reset stands
    // for an empty new period.
    void countsTheRunningConnectionLive_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("started");
        QTest::addColumn<qint64>("running");
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QDateTime>("periodStart");
        // The base holds one recorded hour for the period from 5 February; the 600 running seconds
        // come on top, 4200 in all.
        QTest::newRow("within the period") << at("2026-02-20 10:10") << at("2026-02-20 10:00") << qint64(600)
                                           << qint64(3600 + 600) << at("2026-02-05 00:00");
        // The moment is the same as in the row above and only the running seconds differ. What
        // counts is the connection's own seconds, not the time between its start and now.
        QTest::newRow("ten more seconds") << at("2026-02-20 10:10") << at("2026-02-20 10:00") << qint64(610)
                                          << qint64(3600 + 610) << at("2026-02-05 00:00");
        // Two things drop out at once: the base belongs to the period before, and so does the
        // connection, which started ten minutes before the reset. The new period stands at 0,
        // though the connection is still running.
        QTest::newRow("started before the reset, still running after it")
            << at("2026-03-05 00:10") << at("2026-03-04 23:50") << qint64(1200) << qint64(0) << at("2026-03-05 00:00");
        // The base is out of date and stands for 0, but the connection started in the new period
        // and counts in full.
        QTest::newRow("started after the reset the base has not seen")
            << at("2026-03-05 00:20") << at("2026-03-05 00:10") << qint64(600) << qint64(600) << at("2026-03-05 00:00");
    }
    void countsTheRunningConnectionLive() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, started);
        QFETCH(qint64, running);
        QFETCH(qint64, used);
        QFETCH(QDateTime, periodStart);
        allowance::Allowance allowance;
        allowance.seconds = 144000;
        // With a byte limit set the status has a data part, which the last comparison reads
        // without asking whether it is there.
        allowance.bytes = 1'000'000;
        allowance.resetDay = 5;
        // The base as the program computes it when the connection starts.
        const allowance::PeriodBase base = allowance::periodBase(
            5, at("2026-02-20 10:00"),
            history::HistoryLineList{line("06/02/2026 10:00:00", "06/02/2026 11:00:00", "01:00:00")},
            [](qsizetype, QByteArrayView) { return std::optional<std::int64_t>(5000); }, dayMonthYear());
        QCOMPARE(base.use.seconds, 3600);
        QCOMPARE(base.use.bytes, std::optional<std::int64_t>(5000));
        // Computes the status from the stored base without the history lines. This is how a base
        // computed once can serve later moments, even after a reset has passed.
        const PeriodStatus status = allowance::periodStatus(
            allowance, base, now,
            allowance::RunningConnection{allowance::fromLocalDateTime(started), running, std::int64_t(100), {}});
        QCOMPARE(status.period.start, periodStart);
        QCOMPARE(status.usedSeconds, used);
        // The bytes go the way of the seconds: 5000 from the base and 100 live make 5100, only the
        // 100 remain when the base is out of date, and nothing when the connection began before
        // the reset too.
        QCOMPARE(status.usedBytes.value_or(0), (used == 0 ? 0 : used == 600 ? 100 : 5100));
        QCOMPARE(status.data->used, status.usedBytes.value_or(0));
    }

    void bytesCountWhereTheUsageHasThem() {
        const BillingPeriod period = allowance::billingPeriod(1, at("2026-02-08 00:00"));
        const history::HistoryLineList lines{line("02/02/2026 10:00:00", "02/02/2026 11:00:00", "01:00:00", "a"),
                                             line("03/02/2026 10:00:00", "03/02/2026 11:00:00", "01:00:00", "b"),
                                             line("04/02/2026 10:00:00", "04/02/2026 11:00:00", "01:00:00", "a")};
        const allowance::PeriodUse use = allowance::periodUse(
            period, lines,
            [](qsizetype, QByteArrayView bytes) {
                // Tells the lines apart by their last field, the connection's name. The one ending
                // in b has no usage, which must neither stop the sum nor empty it.
                return bytes.endsWith("a") ? std::optional<std::int64_t>(2'500'000'000) : std::nullopt;
            },
            dayMonthYear());
        // Twice 2.5 thousand million, a sum that no longer fits in 32 bits. The seconds below
        // still cover all three connections, since a line without usage has its duration
        // nonetheless.
        QCOMPARE(use.bytes, std::optional<std::int64_t>(5'000'000'000));
        QCOMPARE(use.seconds, 3 * 3600);
        allowance::Allowance allowance;
        allowance.bytes = 10'000'000'000;
        const PeriodStatus status =
            allowance::periodStatus(allowance, lines, {}, at("2026-02-08 00:00"), std::nullopt, dayMonthYear());
        // Each limit that is set gets its own part of the status. Here only bytes are limited, so
        // there is no time part although an hour and more is recorded.
        QVERIFY(!status.time.has_value());
        QCOMPARE(status.data->used, 0); // no usage: the bytes are not known
    }

    // The data limit bills what Monitor.usage holds for the period's lines, received and sent
    // together; a hand-doubled line takes the usage of the newest of its pair, as the history window
    // shows it; the running connection adds what its counters read so far.
    void billsTheBytesTheUsageHoldsForThePeriod() {
        // Places 2 and 3 hold the same line twice; the higher place is the newer one. Place 0 lies
        // before the period and has usage of its own, which must not be billed.
        const history::HistoryLineList lines{line("31/01/2026 10:00:00", "31/01/2026 11:00:00", "01:00:00"),
                                             line("02/02/2026 10:00:00", "02/02/2026 11:00:00", "01:00:00"),
                                             line("03/02/2026 10:00:00", "03/02/2026 11:00:00", "01:00:00"),
                                             line("03/02/2026 10:00:00", "03/02/2026 11:00:00", "01:00:00"),
                                             line("04/02/2026 10:00:00", "04/02/2026 11:00:00", "01:00:00")};
        const usage::UsageList usage =
            usage::UsageList::fromFileBytes("31/01/2026 10:00:00  31/01/2026 11:00:00  9999  9999\r\n"
                                            "02/02/2026 10:00:00  02/02/2026 11:00:00  1000  500\r\n"
                                            "03/02/2026 10:00:00  03/02/2026 11:00:00  70  7\r\n"
                                            "04/02/2026 10:00:00  04/02/2026 11:00:00  2000000000  3000000000\r\n");
        // Turns the matching of usage to lines into the source of bytes that periodStatus asks, by
        // the line's place.
        const allowance::LineBytes bytes = allowance::billedBytes(usage.match(lines));
        // 70 received and 7 sent. The usage file has one entry for the doubled line, and only the
        // newer of the two gets it, so the volume is not billed twice.
        QCOMPARE(bytes(3, lines.bytesAt(3)), std::optional<std::int64_t>(77));
        QCOMPARE(bytes(2, lines.bytesAt(2)), std::nullopt);
        // With no usage at all the source itself is empty, which periodStatus takes as bytes not
        // known rather than as 0 for each line.
        QVERIFY(!allowance::billedBytes(usage::UsageList().match(lines)));

        allowance::Allowance allowance;
        allowance.bytes = 10'000'000'000;
        const QDateTime now = at("2026-02-08 00:00");
        PeriodStatus status = allowance::periodStatus(allowance, lines, bytes, now, std::nullopt, dayMonthYear());
        // 1500 from the 2nd, 77 from the 3rd and 5000000000 from the 4th. The 19998 bytes of 31
        // January are left out.
        QCOMPARE(status.usedBytes, std::optional<std::int64_t>(5'000'001'577));
        QCOMPARE(status.data->percent, 50);
        // 7 of the 28 days are gone, so the pace so far gives four times the use.
        QCOMPARE(status.projectedBytes, std::optional<std::int64_t>(5'000'001'577 * 4));
        QVERIFY(allowance::checkWarnings(allowance, status, {}).warnings.isEmpty());

        // The live bytes are chosen to land exactly on 9000000000, so that the check below shows
        // that a share counts as reached at its very value, not only beyond it.
        status = allowance::periodStatus(
            allowance, lines, bytes, now,
            allowance::RunningConnection{
                allowance::fromLocalDateTime(at("2026-02-07 23:00")), 3600, std::int64_t(3'999'998'423), {}},
            dayMonthYear());
        QCOMPARE(status.data->used, 9'000'000'000);
        // Nothing is noted as told yet, and both 80 and 90 % are reached. Only the higher share is
        // worth a message, so one warning comes out and not two.
        const allowance::WarningCheck check = allowance::checkWarnings(allowance, status, {});
        QCOMPARE(check.warnings.size(), 1);
        QCOMPARE(check.warnings.first().text,
                 QStringLiteral("Data allowance 90 % used: 9.00 GB of 10.0 GB, 1.00 GB left until 1 March"));
    }
    void billsAVolumeReceivedAndSent_data() {
        QTest::addColumn<quint64>("received");
        QTest::addColumn<quint64>("sent");
        QTest::addColumn<qint64>("billed");
        QTest::newRow("both") << quint64(1000) << quint64(24) << qint64(1024);
        QTest::newRow("nothing") << quint64(0) << quint64(0) << qint64(0);
        // The sum would wrap round to 0 in 64 unsigned bits and make a huge volume free. It is
        // held at the largest signed value instead; the next row has the large number on the other
        // side.
        QTest::newRow("past the count's range")
            << std::numeric_limits<quint64>::max() << quint64(1) << std::numeric_limits<qint64>::max();
        QTest::newRow("sent takes it past")
            << quint64(1) << std::numeric_limits<quint64>::max() << std::numeric_limits<qint64>::max();
    }
    void billsAVolumeReceivedAndSent() {
        QFETCH(quint64, received);
        QFETCH(quint64, sent);
        QFETCH(qint64, billed);
        QCOMPARE(allowance::billedBytes(usage::Volume{received, sent}), billed);
    }

    // Durations are whole hours, minutes and seconds, with the hours running on past 24. Sizes go
    // in steps of 1000 and show three digits from a kilobyte up: 1.50 kB, 10.0 GB.
    void writesAmountsForPeople_data() {
        QTest::addColumn<bool>("time");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("four hours") << true << qint64(14400) << "4:00:00";
        QTest::newRow("thirty-six hours") << true << qint64(129600) << "36:00:00";
        QTest::newRow("nothing") << true << qint64(0) << "0:00:00";
        QTest::newRow("seconds") << true << qint64(3723) << "1:02:03";
        QTest::newRow("bytes") << false << qint64(999) << "999 bytes";
        QTest::newRow("kilobytes") << false << qint64(1500) << "1.50 kB";
        QTest::newRow("ten gigabytes") << false << qint64(10'000'000'000) << "10.0 GB";
        QTest::newRow("eight gigabytes") << false << qint64(8'000'000'000) << "8.00 GB";
        // Three digits of 999.998 MB round up to 1000 MB, so the unit has to change after the
        // rounding: 1.00 GB.
        QTest::newRow("just under a gigabyte") << false << qint64(999'998'423) << "1.00 GB";
        QTest::newRow("over by a megabyte") << false << qint64(-1'000'000) << "-1.00 MB";
    }
    void writesAmountsForPeople() {
        QFETCH(bool, time);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(time ? allowance::allowanceDuration(value) : allowance::allowanceSize(value), text);
    }

    // A limit gets its line only if it is set and its use is known. At 7 of 28 days the
    // projections are four times the use: 40 hours and 8.00 GB.
    void tipHasALineALimit() {
        allowance::Allowance allowance;
        allowance.seconds = 144000;
        const history::HistoryLineList lines{line("01/02/2026 10:00:00", "01/02/2026 20:00:00", "10:00:00")};
        const QDateTime now = at("2026-02-08 00:00");
        QCOMPARE(allowance::allowanceTipText(
                     allowance::periodStatus(allowance, lines, {}, now, std::nullopt, dayMonthYear())),
                 QStringLiteral("Time 10:00:00 of 40:00:00, projected 40:00:00"));
        allowance.bytes = 10'000'000'000;
        const auto bytes = [](qsizetype, QByteArrayView) { return std::optional<std::int64_t>(2'000'000'000); };
        QCOMPARE(allowance::allowanceTipText(
                     allowance::periodStatus(allowance, lines, bytes, now, std::nullopt, dayMonthYear())),
                 QStringLiteral("Time 10:00:00 of 40:00:00, projected 40:00:00\n"
                                "Data 2.00 GB of 10.0 GB, projected 8.00 GB"));
        // The byte limit is still set, but without a source the bytes are unknown, and the tip
        // leaves the line out rather than showing a use of 0.
        QCOMPARE(allowance::allowanceTipText(
                     allowance::periodStatus(allowance, lines, {}, now, std::nullopt, dayMonthYear())),
                 QStringLiteral("Time 10:00:00 of 40:00:00, projected 40:00:00"));
        QCOMPARE(allowance::allowanceTipText(allowance::PeriodStatus()), QString());
    }

    // Beyond a limit the texts say what is over, where "0:00:00 left" said nothing of it.
    void saysWhatIsOver_data() {
        // Both rows come from one history, one connection of 42:14:00 with 11.2 GB. Over the 40
        // hours that is 152040 - 144000 = 8040 seconds, 2:14:00, and four times the use is
        // 168:56:00. The warning names the share of 100 % while the report gives the percentage
        // reached, 105.
        QTest::addColumn<bool>("time");
        QTest::addColumn<qint64>("over");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("warning");
        QTest::newRow("time") << true << qint64(8040) << "Time 42:14:00 of 40:00:00, 2:14:00 over, projected 168:56:00"
                              << "Time 42:14:00 of 40:00:00 (105 %), 2:14:00 over; projected 168:56:00\n"
                              << "Time allowance 100 % used: 42:14:00 of 40:00:00, 2:14:00 over until 1 March";
        QTest::newRow("data") << false << qint64(1'200'000'000)
                              << "Data 11.2 GB of 10.0 GB, 1.20 GB over, projected 44.8 GB"
                              << "Data 11.2 GB of 10.0 GB (112 %), 1.20 GB over; projected 44.8 GB\n"
                              << "Data allowance 100 % used: 11.2 GB of 10.0 GB, 1.20 GB over until 1 March";
    }
    void saysWhatIsOver() {
        QFETCH(bool, time);
        QFETCH(qint64, over);
        QFETCH(QString, tip);
        QFETCH(QString, report);
        QFETCH(QString, warning);
        allowance::Allowance allowance;
        if (time)
            allowance.seconds = 144000;
        else
            allowance.bytes = 10'000'000'000;
        const history::HistoryLineList lines{line("01/02/2026 10:00:00", "03/02/2026 04:14:00", "42:14:00")};
        // Given in the time row as well, where no byte limit is set. The tip must then still
        // consist of the time line alone.
        const auto bytes = [](qsizetype, QByteArrayView) { return std::optional<std::int64_t>(11'200'000'000); };
        const PeriodStatus status =
            allowance::periodStatus(allowance, lines, bytes, at("2026-02-08 00:00"), std::nullopt, dayMonthYear());
        // Refers into status, so status has to outlive it. Only the limit set above has its part,
        // which is why the other one must not be read.
        const allowance::LimitStatus& limit = time ? *status.time : *status.data;
        QCOMPARE(limit.over, over);
        QCOMPARE(limit.left, qint64(0));
        QCOMPARE(allowance::allowanceTipText(status), tip);
        const QString text = QString::fromUtf8(report::periodText(status));
        // The report text begins with more than the limit's line, so only its end is compared.
        QVERIFY2(text.endsWith(report), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("left,")));
        // The JSON has the plain number, in seconds or bytes, where the texts have it written for
        // people.
        QVERIFY(report::periodJson(status).contains(", \"over\": " + QByteArray::number(over) + ","));
        QCOMPARE(allowance::warningText(time ? allowance::AllowanceLimit::Time : allowance::AllowanceLimit::Data, 100,
                                        limit, status.period),
                 warning);
    }

    // The report says what the running program times: counted where its connection began within
    // the period, and why nothing is counted otherwise.
    void theReportSaysWhatRunsLive_data() {
        using Program = report::LiveConnection::Program;
        // The program's state travels as an int and is cast back in the test, so the enumeration
        // needs no registration for use in a QVariant.
        QTest::addColumn<int>("program");
        QTest::addColumn<QString>("start"); // empty: no connection runs
        QTest::addColumn<qint64>("bytes");  // -1: not counted by the line
        QTest::addColumn<qint64>("used");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        // A start is given although no program answers. The connection must be left out all the
        // same: used stays at the recorded 3600 seconds and the JSON says null.
        QTest::newRow("no program") << int(Program::Absent) << "2026-02-08 09:00" << qint64(-1) << qint64(3600)
                                    << "No connection is running: Konnarit is not running.\n"
                                    << QByteArray("null");
        QTest::newRow("another history")
            << int(Program::OtherHistory) << "2026-02-08 09:00" << qint64(-1) << qint64(3600)
            << "The running Konnarit writes another history: its connection is not counted.\n"
            << QByteArray("null");
        QTest::newRow("idle") << int(Program::Answered) << "" << qint64(-1) << qint64(3600)
                              << "No connection is running.\n"
                              << QByteArray("null");
        // 754 seconds are 0:12:34, added to the recorded hour. The name contains quotation marks,
        // which the text shows as they are and the JSON has to escape. The offset of +01:00 is
        // Berlin's in winter.
        QTest::newRow("running") << int(Program::Answered) << "2026-02-08 09:00" << qint64(-1) << qint64(3600 + 754)
                                 << "Running: O'Brien \"DSL\" since 8 February 2026 09:00:00, 0:12:34 counted\n"
                                 << QByteArray(
                                        "{\"name\": \"O'Brien \\\"DSL\\\"\", \"start\": \"2026-02-08T09:00:00+01:00\", "
                                        "\"seconds\": 754, \"bytes\": null, \"counted\": true}");
        QTest::newRow("running with its bytes")
            << int(Program::Answered) << "2026-02-08 09:00" << qint64(3'200'000) << qint64(3600 + 754)
            << "Running: O'Brien \"DSL\" since 8 February 2026 09:00:00, 0:12:34 and 3.20 MB counted\n"
            << QByteArray("{\"name\": \"O'Brien \\\"DSL\\\"\", \"start\": \"2026-02-08T09:00:00+01:00\", "
                          "\"seconds\": 754, \"bytes\": 3200000, \"counted\": true}");
        // It began ten minutes before the period. The report still names it, with the reason, but
        // the use stays at 3600 and the JSON says it is not counted.
        QTest::newRow("begun before the period")
            << int(Program::Answered) << "2026-01-31 23:50" << qint64(-1) << qint64(3600)
            << "Running: O'Brien \"DSL\" since 31 January 2026 23:50:00, 0:12:34, not counted: it began before the "
               "period\n"
            << QByteArray("{\"name\": \"O'Brien \\\"DSL\\\"\", \"start\": \"2026-01-31T23:50:00+01:00\", "
                          "\"seconds\": 754, \"bytes\": null, \"counted\": false}");
    }
    void theReportSaysWhatRunsLive() {
        QFETCH(int, program);
        QFETCH(QString, start);
        QFETCH(qint64, bytes);
        QFETCH(qint64, used);
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        report::LiveConnection live;
        live.program = report::LiveConnection::Program(program);
        live.name = QStringLiteral("O'Brien \"DSL\"");
        // An empty start leaves running unset, which is how a program that answers says that it
        // has no connection.
        if (!start.isEmpty()) {
            allowance::RunningConnection running;
            running.start = allowance::fromLocalDateTime(at(start.toLatin1().constData()));
            running.seconds = 754;
            if (bytes >= 0)
                running.bytes = bytes;
            live.running = running;
        }
        allowance::Allowance allowance;
        allowance.seconds = 144000;
        const history::HistoryLineList lines{line("01/02/2026 10:00:00", "01/02/2026 11:00:00", "01:00:00")};
        // countedConnection decides what enters the sum, while the texts below are given the whole
        // of live. That is how a connection can be reported and yet not be counted.
        const PeriodStatus status = allowance::periodStatus(allowance, lines, {}, at("2026-02-08 09:12"),
                                                            report::countedConnection(live), dayMonthYear());
        QCOMPARE(status.usedSeconds, used);
        QCOMPARE(QString::fromUtf8(report::liveText(live, status)), text);
        QCOMPARE(report::liveJson(live, status), json);
        // The running connection is the last member of the period's JSON, in the same form that
        // liveJson gives alone.
        QVERIFY(report::periodJson(status, live).endsWith(", \"running\": " + json + "}"));
    }

    // The day named is that of the reset, where the new period begins, so a shortened month shows
    // in it: reset day 31 gives 28 February for the period that holds 1 February.
    void namesTheDayThePeriodEnds() {
        QCOMPARE(allowance::periodEndText(allowance::billingPeriod(5, at("2026-12-21 08:00"))),
                 QStringLiteral("5 January"));
        QCOMPARE(allowance::periodEndText(allowance::billingPeriod(31, at("2026-02-01 08:00"))),
                 QStringLiteral("28 February"));
    }

    void allowanceTextsAreEnglishUnderAGermanLocale() {
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("de_DE"))));
        // QCOMPARE leaves the function when it fails. The guard puts the settings back on that way
        // out too; otherwise the tests that run later would inherit the German ones.
        const auto restore = qScopeGuard([] { platform::setFormatSettings(dayMonthYear()); });
        QCOMPARE(allowance::periodEndText(allowance::billingPeriod(5, at("2026-12-21 08:00"))),
                 QStringLiteral("5 January"));
        QCOMPARE(allowance::periodEndText(allowance::billingPeriod(1, at("2026-02-21 08:00"))),
                 QStringLiteral("1 March"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestBillingPeriod)
#include "tst_BillingPeriod.moc"
