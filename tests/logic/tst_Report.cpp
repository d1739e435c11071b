// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/Plans.h"
#include "logic/history/HistoryTree.h"
#include "logic/report/Report.h"
#include "logic/report/ReportFormat.h"
#include "logic/report/ReportNames.h"
#include "platform/DateTime.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <ctime>

using namespace report;
using platform::FormatSettings;

namespace {

// The source directory is a string literal joined at compile time, so the fixtures are read from
// the source tree whatever the working directory, and rewritten expected files land there too. The
// trailing slash is needed: callers append a bare file name.
const QString DataDir = QStringLiteral(KONNARIT_SOURCE_DIR "/tests/data/report/");

// Settings for both directions: the log lines are read with them and the reports are written with
// them. Dates are 12/09/2026 with two, two and four digits, and September is the ninth name, so a
// change here moves the expected files and the literal texts below alike.
FormatSettings britishSettings() {
    FormatSettings s;
    using F = FormatSettings::Field;
    s.shortDate = {{F::Day, 2}, {F::Month, 2}, {F::Year, 4}};
    s.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    return s;
}

// Hands the raw bytes to fromFileBytes, undecoded and with their line ends, so reading the Latin-1
// fixture is part of what is tested. QVERIFY cannot be used in a function that returns a value, so
// a fixture that cannot be read ends the whole run through qFatal.
history::HistoryLineList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return history::HistoryLineList::fromFileBytes(file.readAll());
}

// Any name other than "days" and "connections" gives months, a misspelt one included. Such a slip
// would then show up as an expected file that does not exist, since the same name is part of the
// file name.
Kind kindNamed(const QString& name) {
    return name == QLatin1String("days")          ? Kind::Days
           : name == QLatin1String("connections") ? Kind::Connections
                                                  : Kind::Months;
}

// The expected file, or with KONNARIT_WRITE_EXPECTED set, the file written from what is made
// (to be read by eye before it is committed).
void compareWithFile(const QByteArray& made, const QString& name) {
    const QString path = DataDir + name;
    // Being set is enough, even to an empty value. In this mode nothing is compared, so a passing
    // run says only that the files could be opened; a second run without the variable does the
    // checking.
    if (qEnvironmentVariableIsSet("KONNARIT_WRITE_EXPECTED")) {
        // Opening with WriteOnly empties a file that is already there, so no tail of a longer
        // earlier version remains.
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(made);
        return;
    }
    QFile expected(path);
    // A failed check in this helper returns from the helper alone. The calling test goes on, so
    // one run can report differences in the text, the CSV and the JSON of a fixture together.
    QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray wanted = expected.readAll();
    // The full output is printed first because QCOMPARE shortens long values in its message, which
    // would often hide the place where the two differ.
    if (made != wanted)
        qWarning("%s differs; made:\n%s", qPrintable(name), made.constData());
    QCOMPARE(made, wanted);
}

} // namespace

// Most tests here take history lines, from a fixture or written out in the test, run them through
// buildReport and compare the formatted result with a file or a literal. The report is either
// built whole and then formatted, or its rows go through a sink to a writer as they are made, and
// both ways must give the same bytes. Mind the two line counts: the volume and cost lookups
// receive an index from 0, while the line numbers kept in skipped lines and connection rows count
// from 1.
class TestReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once before the first test. The literal +02:00 and +01:00 offsets in the
    // expected results depend on it, so the tests do not follow the time zone of the machine.
    void initTestCase() {
        // The offsets of the times, summer and winter.
        qputenv("TZ", "Europe/Berlin");
        // Makes the C library take up the zone just put into the environment, so it has to come
        // after qputenv.
        tzset();
    }

    // Qt Test runs the test of the same name once for each row. The fixture names the log, and
    // fixture and kind together name the expected files, so past-midnight can serve both as days
    // and as connections without the two sharing a file.
    void formatsMatchTheExpectedFiles_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("kind");
        // A day's time is the sum of its connections and is not capped at 24 hours; this fixture's
        // 12th comes to 30:00:00, or 108000 seconds.
        QTest::newRow("a day of 30 hours") << "30-hour-day"
                                           << "days";
        // The hours of a month are not turned into days either: 123:45:06 is 123 * 3600 + 45 * 60
        // + 6 = 445506 seconds, the number the range test below expects from the same log.
        QTest::newRow("a month of 123:45:06") << "month-123-45-06"
                                              << "months";
        QTest::newRow("days 12, 13, 12 are three days") << "days-12-13-12"
                                                        << "days";
        QTest::newRow("past midnight counts under its start day") << "past-midnight"
                                                                  << "days";
        QTest::newRow("connections past midnight") << "past-midnight"
                                                   << "connections";
        QTest::newRow("a change of summer time") << "dst-change"
                                                 << "connections";
        QTest::newRow("names in Latin-1") << "latin1-names"
                                          << "connections";
        QTest::newRow("names with commas, quotes and two blanks") << "names-commas-quotes-blanks"
                                                                  << "connections";
    }
    // One report feeds the three formats, so a difference in just one of the files points at that
    // formatter, and one in all of them at the building of the report.
    void formatsMatchTheExpectedFiles() {
        QFETCH(QString, fixture);
        QFETCH(QString, kind);
        const FormatSettings settings = britishSettings();
        const Report made = buildReport(readLines(DataDir + fixture + QStringLiteral(".log")),
                                        Query{kindNamed(kind), {}, {}}, settings, 2026);
        // Without this check a fixture line that stopped being readable would show up only as a
        // puzzling difference in the files.
        QVERIFY(made.skipped.isEmpty());
        // For the first row this gives 30-hour-day.days, and the format's ending is added to it
        // below.
        const QString base = fixture + QLatin1Char('.') + kind;
        compareWithFile(formatText(made, settings), base + QStringLiteral(".txt"));
        compareWithFile(formatCsv(made), base + QStringLiteral(".csv"));
        compareWithFile(formatJson(made, QStringLiteral("Monitor.log"), QString()), base + QStringLiteral(".json"));
    }

    // A connections report written as its rows are made says what the whole report says, byte for
    // byte, volumes, skipped lines and a range included.
    void connectionsWrittenAsMadeAreTheWholeReport_data() {
        // The days test below uses this table too, so a row added here runs for both kinds. An
        // invalid date stands for no lower bound.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("volumes");
        QTest::addColumn<QDate>("begin");
        QTest::newRow("past midnight") << "past-midnight" << false << QDate();
        QTest::newRow("names with commas, quotes and two blanks") << "names-commas-quotes-blanks" << false << QDate();
        QTest::newRow("names in Latin-1") << "latin1-names" << false << QDate();
        QTest::newRow("volumes of some lines") << "30-hour-day" << true << QDate();
        // A lower bound that drops the rows of the 12th from a log with volumes, so rows left out
        // and volumes looked up are tested together.
        QTest::newRow("volumes, from the 13th") << "30-hour-day" << true << QDate(2026, 9, 13);
        QTest::newRow("lines skipped") << "bad-lines" << false << QDate();
    }
    // Builds the report once whole as the reference, then once more for each writer through a
    // sink, and compares the bytes. It shows only that the two ways agree; whether the content is
    // right is for the tests with expected files and literals.
    void connectionsWrittenAsMadeAreTheWholeReport() {
        QFETCH(QString, fixture);
        QFETCH(bool, volumes);
        QFETCH(QDate, begin);
        const history::HistoryLineList lines = readLines(DataDir + fixture + QStringLiteral(".log"));
        const VolumeLookup lookup = [](qsizetype line) -> std::optional<Volume> {
            if (line % 3 == 0)
                return Volume{1240000000 + std::uint64_t(line), 86300000};
            return std::nullopt;
        };
        const FormatSettings settings = britishSettings();
        Query query{Kind::Connections, {}, {}};
        // Set only for a valid date: the bound is optional, and an invalid date stored in it would
        // still count as a bound being there.
        if (begin.isValid())
            query.begin = begin;
        // An empty lookup stands for a log without recorded volumes.
        const Report whole = buildReport(lines, query, settings, 2026, volumes ? lookup : VolumeLookup());
        // Not the rows themselves but a way to produce them: a writer calls this with its own
        // sink, and the report is built anew on that call. What buildReport returns at the end
        // gives the writer what is known only then, such as the totals and the skipped lines.
        const ConnectionRows rows = [&](const ConnectionSink& sink) {
            return buildReport(lines, query, settings, 2026, volumes ? lookup : VolumeLookup(), sink);
        };
        QByteArray written;
        // The view does not own its bytes, so they are copied at once.
        const Output write = [&written](QByteArrayView bytes) { written += bytes; };
        // The writing happens inside this comparison, so it must stay ahead of the next line,
        // which looks at what was collected. The writer hands back the report, and its skipped
        // lines must match in number.
        QCOMPARE(writeConnectionsText(rows, settings, write).skipped.size(), whole.skipped.size());
        QCOMPARE(written, formatText(whole, settings));
        // The output function appends, so without clearing, the next format would be compared with
        // the previous one still in front of it.
        written.clear();
        writeConnectionsCsv(rows, write);
        QCOMPARE(written, formatCsv(whole));
        written.clear();
        // The streaming JSON writer is handed the query along with the rows, where formatJson gets
        // only the finished report.
        writeConnectionsJson(rows, query, QStringLiteral("Monitor.log"), QStringLiteral("Monitor.usage"), write);
        QCOMPARE(written, formatJson(whole, QStringLiteral("Monitor.log"), QStringLiteral("Monitor.usage")));
    }

    // Days likewise, with a member after the totals as the period adds one.
    void daysWrittenAsMadeAreTheWholeReport_data() { connectionsWrittenAsMadeAreTheWholeReport_data(); }
    // Works as the connections test does, but a day row can be passed on only once its connections
    // are added up, so this also covers the sums and the last day, which no later line follows.
    void daysWrittenAsMadeAreTheWholeReport() {
        QFETCH(QString, fixture);
        QFETCH(bool, volumes);
        QFETCH(QDate, begin);
        const history::HistoryLineList lines = readLines(DataDir + fixture + QStringLiteral(".log"));
        const VolumeLookup lookup = [](qsizetype line) -> std::optional<Volume> {
            if (line % 2 == 0)
                return Volume{999 + std::uint64_t(line), 1};
            return std::nullopt;
        };
        const FormatSettings settings = britishSettings();
        Query query{Kind::Days, {}, {}};
        if (begin.isValid())
            query.begin = begin;
        const Report whole = buildReport(lines, query, settings, 2026, volumes ? lookup : VolumeLookup());
        const DayRows rows = [&](const DaySink& sink) {
            return buildReport(lines, query, settings, 2026, volumes ? lookup : VolumeLookup(), sink);
        };
        QByteArray written;
        const Output write = [&written](QByteArrayView bytes) { written += bytes; };
        QCOMPARE(writeDaysText(rows, settings, write).skipped.size(), whole.skipped.size());
        QCOMPARE(written, formatText(whole, settings));
        written.clear();
        writeDaysCsv(rows, write);
        QCOMPARE(written, formatCsv(whole));
        written.clear();
        // The extra member brings its own leading comma and indentation, since it is put straight
        // behind the totals.
        writeDaysJson(rows, query, QStringLiteral("Monitor.log"), QString(), QByteArray(",\n  \"period\": {}"), write);
        QByteArray json = formatJson(whole, QStringLiteral("Monitor.log"), QString());
        // formatJson has no place for an extra member, so it is put in by hand before the last
        // three bytes, which close the outer object. A change to how the JSON ends, even by one
        // line break, moves this position.
        json.insert(json.size() - 3, ",\n  \"period\": {}");
        QCOMPARE(written, json);
    }

    // Years of connections never stand in memory as one report: the rows leave in pieces.
    void connectionsLeaveAsTheyAreMade() {
        // The lines share one time and differ in their names, ppp0 to ppp29999. A CSV row for ppp0
        // is 62 bytes long, so 30000 rows come to more than 1.86 million bytes.
        history::HistoryLineList lines;
        for (int n = 0; n < 30000; ++n)
            lines.append(QStringLiteral("12/09/2026 10:00:00  12/09/2026 10:00:01  00:00:01  ppp%1").arg(n));
        const FormatSettings settings = britishSettings();
        const Query query{Kind::Connections, {}, {}};
        const ConnectionRows rows = [&](const ConnectionSink& sink) {
            return buildReport(lines, query, settings, 2026, {}, sink);
        };
        // Only sizes are kept, not the bytes, and both counters are shared by the three writers
        // through the reference capture.
        qsizetype total = 0, largest = 0;
        const Output write = [&](QByteArrayView bytes) {
            total += bytes.size();
            largest = std::max(largest, bytes.size());
        };
        for (const auto& writer : QList<std::function<void()>>{
                 [&] { writeConnectionsText(rows, settings, write); }, [&] { writeConnectionsCsv(rows, write); },
                 [&] { writeConnectionsJson(rows, query, QStringLiteral("Monitor.log"), QString(), write); }}) {
            // Reset before each writer, or the total of an earlier one would let a later one pass
            // that wrote next to nothing.
            total = largest = 0;
            writer();
            // The lower limit on the total gives the upper limit on a piece its meaning: a writer
            // that put out nothing would have small pieces too. With 131072 bytes as the limit,
            // the CSV has to leave in at least 15 pieces.
            QVERIFY2(total > 1000000 && largest < 128 * 1024,
                     qPrintable(QStringLiteral("%1 bytes, the largest piece %2").arg(total).arg(largest)));
        }
    }

    // A time in the hour that repeats on 2026-10-25 (02:00 to 03:00 twice, at +02:00 then +01:00) is
    // the moment that the line's other time and its duration agree with, else the first one.
    void theRepeatedHourIsReadFromTheLinesOwnFields_data() {
        // In the rows below, 02:30 on 25 October is 00:30 UTC the first time round (+02:00) and
        // 01:30 UTC the second (+01:00). Start plus duration has to give the end in UTC, and that
        // decides between the two.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        // The end, 03:30+01:00, is 02:30 UTC. One hour earlier is 01:30 UTC, which is the second
        // 02:30.
        QTest::newRow("a start an hour before an end after the change")
            << QByteArray("25/10/2026 02:30:00  25/10/2026 03:30:00  01:00:00  A") << "2026-10-25T02:30:00+01:00"
            << "2026-10-25T03:30:00+01:00";
        // The same clock times with a duration of two hours lead back to 00:30 UTC, the first
        // 02:30. Only the duration tells this row from the one before.
        QTest::newRow("a start two hours before an end after the change")
            << QByteArray("25/10/2026 02:30:00  25/10/2026 03:30:00  02:00:00  A") << "2026-10-25T02:30:00+02:00"
            << "2026-10-25T03:30:00+01:00";
        // The start is 23:30 UTC of the day before, and 02:15:00 later is 01:45 UTC, the second
        // 02:45. The next row has an hour less and so ends at the first 02:45, 00:45 UTC.
        QTest::newRow("an end the second time round")
            << QByteArray("25/10/2026 01:30:00  25/10/2026 02:45:00  02:15:00  A") << "2026-10-25T01:30:00+02:00"
            << "2026-10-25T02:45:00+01:00";
        QTest::newRow("an end the first time round")
            << QByteArray("25/10/2026 01:30:00  25/10/2026 02:45:00  01:15:00  A") << "2026-10-25T01:30:00+02:00"
            << "2026-10-25T02:45:00+02:00";
        // By the clock the end lies before the start, yet 02:50+02:00 is 00:50 UTC and 02:10+01:00
        // is 01:10 UTC, 20 minutes later. Reading both times in the same round would give a
        // negative span.
        QTest::newRow("a start the first time, an end the second")
            << QByteArray("25/10/2026 02:50:00  25/10/2026 02:10:00  00:20:00  A") << "2026-10-25T02:50:00+02:00"
            << "2026-10-25T02:10:00+01:00";
        // Ten minutes fit in either round, so the fields cannot decide and the earlier moment is
        // taken for both times.
        QTest::newRow("both within one round: the first")
            << QByteArray("25/10/2026 02:30:00  25/10/2026 02:40:00  00:10:00  A") << "2026-10-25T02:30:00+02:00"
            << "2026-10-25T02:40:00+02:00";
        // The start can lie only one or two hours before the end, so five hours match neither
        // reading. The line is still reported, with the first moment.
        QTest::newRow("a duration that fits no moment: the first")
            << QByteArray("25/10/2026 02:30:00  25/10/2026 03:30:00  05:00:00  A") << "2026-10-25T02:30:00+02:00"
            << "2026-10-25T03:30:00+01:00";
        // On 29 March the clock jumps from 02:00 to 03:00, so 02:30 does not exist. With +01:00 it
        // is 01:30 UTC, shown as 03:30+02:00, and 30 minutes later is 04:00+02:00, which agrees
        // with the line.
        QTest::newRow("a start in the skipped hour: read with the winter offset")
            << QByteArray("29/03/2026 02:30:00  29/03/2026 04:00:00  00:30:00  A") << "2026-03-29T03:30:00+02:00"
            << "2026-03-29T04:00:00+02:00";
    }
    void theRepeatedHourIsReadFromTheLinesOwnFields() {
        QFETCH(QByteArray, line);
        QFETCH(QString, start);
        QFETCH(QString, end);
        const Report made = buildReport(history::HistoryLineList::fromFileBytes(line + "\r\n"),
                                        Query{Kind::Connections, {}, {}}, britishSettings(), 2026);
        // Checked before first() is called below, which must not be used on an empty list.
        QCOMPARE(made.connections.size(), 1);
        // Qt writes no offset for a local time in ISO format. Converting to a fixed offset keeps
        // the moment and makes the offset appear, and without it both rounds of 02:30 would read
        // the same.
        const auto withOffset = [](const QDateTime& t) {
            return t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate);
        };
        QCOMPARE(withOffset(*made.connections.first().start), start);
        QCOMPARE(withOffset(*made.connections.first().end), end);
    }

    // Checks the report against the history tree, built from the same lines with the same
    // settings, on a log too large for an expected file. Months, days and totals must agree one by
    // one.
    void theTotalsAreTheTreesOnAGeneratedHistory() {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            QSKIP("python3 is not installed: it writes the history (bench/genlog.py)");
        QProcess genlog;
        genlog.start(python, {QStringLiteral(KONNARIT_SOURCE_DIR "/bench/genlog.py"), QStringLiteral("100000")});
        // This is false both when the script takes longer than 60 seconds and when it could not be
        // started; only after it do the exit code and the output mean anything.
        QVERIFY(genlog.waitForFinished(60000));
        QCOMPARE(genlog.exitCode(), 0);
        const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(genlog.readAllStandardOutput());
        // Makes sure the script wrote the full log, so that an empty or cut one does not pass the
        // comparisons below by having little to compare.
        QCOMPARE(lines.size(), 100000);

        const FormatSettings settings = britishSettings();
        const history::HistoryTree tree =
            history::buildHistoryTree(lines, settings, 2026, QStringLiteral("Monitor.log"));
        QVERIFY(tree.error.isEmpty());
        const Report months = buildReport(lines, Query{Kind::Months, {}, {}}, settings, 2026);
        const Report days = buildReport(lines, Query{Kind::Days, {}, {}}, settings, 2026);
        QVERIFY(months.skipped.isEmpty());
        QCOMPARE(months.months.size(), tree.months.size());
        // The tree nests its days under months while the report has one flat list, so this index
        // runs on across the months and is not reset in the loop.
        qsizetype d = 0;
        qint64 total = 0;
        for (qsizetype m = 0; m < tree.months.size(); ++m) {
            const history::HistoryMonthNode& node = tree.months.at(m);
            QCOMPARE(months.months.at(m).seconds, node.seconds);
            // The tree's text holds name and total in one string, so it is put together again from
            // the report's name and the tree's own total text.
            QCOMPARE(months.months.at(m).text + QStringLiteral(" = ") + history::monthTotalText(node.seconds),
                     node.text);
            QCOMPARE(months.months.at(m).days, node.days.size());
            for (const history::HistoryDayNode& day : node.days) {
                QCOMPARE(days.days.at(d).seconds, day.seconds);
                // Only the beginning is compared: the date, two blanks and the equals sign. The
                // time behind it is covered by the seconds above.
                QVERIFY(day.text.startsWith(days.days.at(d).text + QStringLiteral("  = ")));
                ++d;
            }
            total += node.seconds;
        }
        // The loop visits the tree's days only; this shows that the report has no further ones.
        QCOMPARE(days.days.size(), d);
        // The total added up from the tree's months has to come out of the months report and of
        // the days report, though they group the lines differently.
        QCOMPARE(months.seconds, total);
        QCOMPARE(days.seconds, total);
        QCOMPARE(months.connectionCount, 100000);
    }

    void aLineTheTreeCannotReadIsSkippedAndListed() {
        const FormatSettings settings = britishSettings();
        const history::HistoryLineList lines = readLines(DataDir + QStringLiteral("bad-lines.log"));
        const Report made = buildReport(lines, Query{Kind::Days, {}, {}}, settings, 2026);
        QList<qsizetype> skipped;
        for (const SkippedLine& line : made.skipped) {
            skipped.append(line.line);
            // The kept number counts from 1, as an editor shows lines, hence the 1 taken off for
            // the list.
            QCOMPARE(line.text, lines.at(line.line - 1));
        }
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into several macro arguments.
        QCOMPARE(skipped, (QList<qsizetype>{2, 3, 5, 6}));
        QCOMPARE(made.skipped.at(0).reason, QStringLiteral("'31/09/2026 ' is not a valid date"));
        QCOMPARE(made.skipped.at(2).reason, QStringLiteral("'24:60:00' is not a valid time"));
        // The lines around them still count, in the days they belong to.
        QCOMPARE(made.days.size(), 2);
        // 5400 seconds are 1:30:00, from two connections, so the unreadable lines add neither time
        // nor a connection to the day.
        QCOMPARE(made.days.at(0).seconds, 5400);
        QCOMPARE(made.days.at(0).connections, 2);
        QCOMPARE(made.days.at(1).seconds, 5);
        compareWithFile(formatText(made, settings), QStringLiteral("bad-lines.days.txt"));
        compareWithFile(formatJson(made, QStringLiteral("Monitor.log"), QString()),
                        QStringLiteral("bad-lines.days.json"));
    }

    // The seconds expected are those of the rows in order, whatever their kind. The kind travels
    // as an int and is cast back in the test.
    void theRangeTakesTheDaysConnectionsStartedOn_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("begin");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QList<qint64>>("seconds");
        const QDate none;
        // No bounds: the 445506 seconds of September and the 7 seconds of 1 October.
        QTest::newRow("all months") << int(Kind::Months) << none << none << QList<qint64>{445506, 7};
        // With no end the range runs on to the last line: 23:00:00, then 08:45:06, then the 7
        // seconds in October.
        QTest::newRow("the days from the 5th")
            << int(Kind::Days) << QDate(2026, 9, 5) << none << QList<qint64>{82800, 31506, 7};
        // A range that begins within a month gives that month's row only the days inside it: 82800
        // + 31506 = 114306 seconds instead of 445506.
        QTest::newRow("a month from its 5th")
            << int(Kind::Months) << QDate(2026, 9, 5) << QDate(2026, 9, 30) << QList<qint64>{82800 + 31506};
        // Begin and end are the same day and its connection is still found, so both bounds belong
        // to the range.
        QTest::newRow("one day's connections")
            << int(Kind::Connections) << QDate(2026, 10, 1) << QDate(2026, 10, 1) << QList<qint64>{7};
        QTest::newRow("nothing in range") << int(Kind::Days) << QDate(2027, 1, 1) << none << QList<qint64>{};
    }
    void theRangeTakesTheDaysConnectionsStartedOn() {
        QFETCH(int, kind);
        QFETCH(QDate, begin);
        QFETCH(QDate, end);
        QFETCH(QList<qint64>, seconds);
        Query query{Kind(kind), {}, {}};
        if (begin.isValid())
            query.begin = begin;
        if (end.isValid())
            query.end = end;
        const Report made =
            buildReport(readLines(DataDir + QStringLiteral("month-123-45-06.log")), query, britishSettings(), 2026);
        // A report fills the list of its own kind, so one of the three loops finds rows and the
        // others should add nothing. If a second list were filled as well, there would be too many
        // entries and the comparison would fail.
        QList<qint64> found;
        for (const MonthRow& row : made.months)
            found.append(row.seconds);
        for (const DayRow& row : made.days)
            found.append(row.seconds);
        for (const ConnectionRow& row : made.connections)
            found.append(row.seconds);
        QCOMPARE(found, seconds);
        // The report's total has to cover the range alone, and is 0 when nothing lies in it.
        qint64 total = 0;
        for (const qint64 s : seconds)
            total += s;
        QCOMPARE(made.seconds, total);
    }

    void volumesAddUpWhereRecorded() {
        const history::HistoryLineList lines = readLines(DataDir + QStringLiteral("30-hour-day.log"));
        // Recorded for two of the three connections of the 12th and none of the 13th.
        const VolumeLookup volumes = [](qsizetype line) -> std::optional<Volume> {
            // The index counts from 0, so these are the first and the third line of the log.
            if (line == 0)
                return Volume{1240000000, 86300000};
            if (line == 2)
                return Volume{999, 1};
            return std::nullopt;
        };
        const FormatSettings settings = britishSettings();
        const Report made = buildReport(lines, Query{Kind::Days, {}, {}}, settings, 2026, volumes);
        // 1240000000 + 999 received and 86300000 + 1 sent. The connection without a record adds
        // nothing and does not make the day's volume unknown.
        QCOMPARE(made.days.at(0).volume, (Volume{1240000999, 86300001}));
        // A day with nothing recorded has no volume at all, which is not the same as zero bytes:
        // its cells stay empty in the text and the CSV below.
        QVERIFY(!made.days.at(1).volume);
        QCOMPARE(made.volume, (Volume{1240000999, 86300001}));
        // The volume columns are there because some row has a volume. The line of the 13th ends
        // after its count, without blanks to fill the empty columns.
        QCOMPARE(formatText(made, settings), QByteArray("Day             Time  Connections  Received     Sent\n"
                                                        "12/09/2026  30:00:00            3   1.24 GB  86.3 MB\n"
                                                        "13/09/2026  01:00:00            1\n"
                                                        "Total       31:00:00            4   1.24 GB  86.3 MB\n"));
        QCOMPARE(formatCsv(made), QByteArray("date,seconds,connections,received_bytes,sent_bytes\r\n"
                                             "2026-09-12,108000,3,1240000999,86300001\r\n"
                                             "2026-09-13,3600,1,,\r\n"));
    }

    // The cost columns come only with a priced plan: a connection it matches shows its cost, one
    // it does not an empty cell (CSV) or null (JSON).
    void aConnectionsCostShowsBesideIt() {
        const history::HistoryLineList lines{
            QStringLiteral("12/09/2026 10:00:00  12/09/2026 10:01:30  00:01:30  ppp0"),
            QStringLiteral("12/09/2026 11:00:00  12/09/2026 11:00:10  00:00:10  Phone hotspot")};
        const FormatSettings settings = britishSettings();
        // Not const, because the costs are put into the finished rows by hand below; the next test
        // gets them through query.costs instead.
        Report made = buildReport(lines, Query{Kind::Connections, {}, {}}, settings, 2026);
        const QByteArray plain = formatCsv(made);
        QVERIFY(plain.startsWith("start,end,seconds,name,received_bytes,sent_bytes\r\n"));

        // The pattern ppp* takes in ppp0 but not Phone hotspot, which gives one row with a cost
        // and one without.
        const QList<allowance::Plan> plans = allowance::plansFromProfile(
            "[Allowance dial-up]\nMatch=ppp*\nCurrency=EUR\nPerMinute=0.09\nUnit=60\nPerConnection=0.02\n");
        // One entry for each line, in the order of the lines, and empty where no plan matches.
        const QList<std::optional<allowance::LineCost>> costs = allowance::lineCosts(plans, lines, {}, settings, 2026);
        made.costsRead = true;
        for (ConnectionRow& row : made.connections) {
            // The row's number counts from 1 and the list from 0. The plan is an index into the
            // plans the costs were worked out from, so that same list must be used to find the
            // currency.
            if (const std::optional<allowance::LineCost> cost = costs.value(row.line - 1))
                row.cost = Cost{cost->minor, plans[cost->plan].prices.currency, 2};
        }
        // Two started minutes at 0.09 and the fee: 0.20.
        QCOMPARE(formatCsv(made),
                 QByteArray("start,end,seconds,name,received_bytes,sent_bytes,cost,currency\r\n"
                            "2026-09-12T10:00:00+02:00,2026-09-12T10:01:30+02:00,90,ppp0,,,0.20,EUR\r\n"
                            "2026-09-12T11:00:00+02:00,2026-09-12T11:00:10+02:00,10,Phone hotspot,,,,\r\n"));
        const QByteArray json = formatJson(made, QStringLiteral("Monitor.log"), QString());
        // JSON gives the cost as a whole number in the minor unit, 20, where the CSV above writes
        // 0.20.
        QVERIFY(json.contains("\"sentBytes\":null,\"cost\":20,\"currency\":\"EUR\"}"));
        QVERIFY(json.contains("\"sentBytes\":null,\"cost\":null,\"currency\":null}"));
    }

    // The text has the cost column too, before the name, and its total; written as the rows are
    // made it reads the same as made whole. Plans in two currencies total each apart.
    void theTextSaysWhatEachConnectionCost() {
        const history::HistoryLineList lines{
            QStringLiteral("12/09/2026 10:00:00  12/09/2026 10:01:30  00:01:30  ppp0"),
            QStringLiteral("12/09/2026 11:00:00  12/09/2026 11:00:10  00:00:10  Phone hotspot"),
            QStringLiteral("12/09/2026 12:00:00  12/09/2026 12:30:00  00:30:00  ppp0"),
            QStringLiteral("12/09/2026 13:00:00  12/09/2026 13:00:10  00:00:10  uk")};
        const FormatSettings settings = britishSettings();
        // The second plan has no Match entry, and the connection named uk is charged by it. It has
        // no price per minute, so its ten seconds cost the flat 1.50.
        const QList<allowance::Plan> plans = allowance::plansFromProfile(
            "[Allowance dial-up]\nMatch=ppp*\nCurrency=EUR\nPerMinute=0.09\nUnit=60\nPerConnection=0.02\n"
            "[Allowance uk]\nCurrency=GBP\nPerConnection=1.50\n");
        const QList<std::optional<allowance::LineCost>> costs = allowance::lineCosts(plans, lines, {}, settings, 2026);
        Query query{Kind::Connections, {}, {}};
        // Called with the line's index from 0. It refers to the local costs and plans, so both
        // have to outlive the builds that use this query, the streamed one included.
        query.costs = [&](qsizetype line) -> std::optional<Cost> {
            const std::optional<allowance::LineCost> cost = costs.value(line);
            if (!cost)
                return std::nullopt;
            return Cost{cost->minor, plans[cost->plan].prices.currency, 2};
        };
        const Report whole = buildReport(lines, query, settings, 2026);
        // 0.20 and 30 minutes at 0.09 with the fee, 2.72.
        const QByteArray expected =
            "Start                End                      Time                Cost  Name\n"
            "12/09/2026 10:00:00  12/09/2026 10:01:30  00:01:30            0.20 EUR  ppp0\n"
            "12/09/2026 11:00:00  12/09/2026 11:00:10  00:00:10                      Phone hotspot\n"
            "12/09/2026 12:00:00  12/09/2026 12:30:00  00:30:00            2.72 EUR  ppp0\n"
            "12/09/2026 13:00:00  12/09/2026 13:00:10  00:00:10            1.50 GBP  uk\n"
            "Total                                     00:31:50  2.92 EUR, 1.50 GBP  4 connections\n";
        // The cost column is as wide as the total, "2.92 EUR, 1.50 GBP", which is wider than any
        // single cost, so the rows are padded for a text that comes last.
        QCOMPARE(formatText(whole, settings), expected);
        const ConnectionRows rows = [&](const ConnectionSink& sink) {
            return buildReport(lines, query, settings, 2026, {}, sink);
        };
        QByteArray written;
        // The same padding is expected here, so the writer must know the width of the total before
        // the first row leaves. Getting the rows as a callable lets it run the build more than
        // once.
        writeConnectionsText(rows, settings, [&](QByteArrayView bytes) { written += bytes.toByteArray(); });
        QCOMPARE(written, expected);
        // Without a priced plan the text reads as it always did.
        QVERIFY(formatText(buildReport(lines, Query{Kind::Connections, {}, {}}, settings, 2026), settings)
                    .startsWith("Start                End                      Time  Name\n"));
    }

    // Months and days add up what their connections cost, each currency apart; the days written as
    // they are made read as made whole.
    void monthsAndDaysSayWhatTheyCost() {
        // The first line falls on the last day of September and the rest in October, so that
        // months and days group them differently. The last day has only a connection without a
        // plan.
        const history::HistoryLineList lines{
            QStringLiteral("30/09/2026 10:00:00  30/09/2026 10:01:30  00:01:30  ppp0"),
            QStringLiteral("01/10/2026 11:00:00  01/10/2026 11:00:10  00:00:10  Phone hotspot"),
            QStringLiteral("01/10/2026 12:00:00  01/10/2026 12:30:00  00:30:00  ppp0"),
            QStringLiteral("01/10/2026 13:00:00  01/10/2026 13:00:10  00:00:10  uk"),
            QStringLiteral("02/10/2026 13:00:00  02/10/2026 13:00:10  00:00:10  Phone hotspot")};
        const FormatSettings settings = britishSettings();
        const QList<allowance::Plan> plans = allowance::plansFromProfile(
            "[Allowance dial-up]\nMatch=ppp*\nCurrency=EUR\nPerMinute=0.09\nUnit=60\nPerConnection=0.02\n"
            "[Allowance uk]\nCurrency=GBP\nPerConnection=1.50\n");
        const QList<std::optional<allowance::LineCost>> costs = allowance::lineCosts(plans, lines, {}, settings, 2026);
        const auto lookup = [&](qsizetype line) -> std::optional<Cost> {
            const std::optional<allowance::LineCost> cost = costs.value(line);
            if (!cost)
                return std::nullopt;
            return Cost{cost->minor, plans[cost->plan].prices.currency, 2};
        };
        // The fourth member of the query is the cost lookup. October adds 10 + 1800 + 10 + 10 =
        // 1830 seconds over two days, and its euros and pounds stay two sums.
        const Report months = buildReport(lines, Query{Kind::Months, {}, {}, lookup}, settings, 2026);
        QCOMPARE(formatText(months, settings),
                 QByteArray("Month               Time  Days  Connections                Cost\n"
                            "September 2026  00:01:30     1            1            0.20 EUR\n"
                            "October 2026    00:30:30     2            4  2.72 EUR, 1.50 GBP\n"
                            "Total           00:32:00     3            5  2.92 EUR, 1.50 GBP\n"));
        // A row remains one row with two currencies: the amounts and the currencies are joined by
        // semicolons in the same order, so 2.72 belongs to EUR and 1.50 to GBP.
        QCOMPARE(formatCsv(months),
                 QByteArray("month,seconds,days,connections,received_bytes,sent_bytes,cost,currency\r\n"
                            "2026-09,90,1,1,,,0.20,EUR\r\n"
                            "2026-10,1830,2,4,,,2.72;1.50,EUR;GBP\r\n"));
        const QByteArray json = formatJson(months, QStringLiteral("Monitor.log"), QString());
        QVERIFY2(json.contains("\"sentBytes\":null,\"cost\":20,\"currency\":\"EUR\"}"), json.constData());
        // With two currencies the single cost and currency are null and the list "costs" carries
        // the sums, so a reader cannot take one of them for the whole.
        QVERIFY2(json.contains("\"sentBytes\":null,\"cost\":null,\"currency\":null,\"costs\":[{\"cost\":272,"
                               "\"currency\":\"EUR\"},{\"cost\":150,\"currency\":\"GBP\"}]}"),
                 json.constData());

        // The range begins on 1 October, which leaves out the September connection and its 0.20;
        // the total is therefore 2.72 EUR and not 2.92.
        const Query days{Kind::Days, QDate(2026, 10, 1), {}, lookup};
        const Report whole = buildReport(lines, days, settings, 2026);
        const QByteArray expected = "Day             Time  Connections                Cost\n"
                                    "01/10/2026  00:30:20            3  2.72 EUR, 1.50 GBP\n"
                                    "02/10/2026  00:00:10            1\n"
                                    "Total       00:30:30            4  2.72 EUR, 1.50 GBP\n";
        QCOMPARE(formatText(whole, settings), expected);
        const DayRows rows = [&](const DaySink& sink) { return buildReport(lines, days, settings, 2026, {}, sink); };
        QByteArray written;
        writeDaysText(rows, settings, [&](QByteArrayView bytes) { written += bytes.toByteArray(); });
        QCOMPARE(written, expected);
        written.clear();
        // The last argument asks for the two cost columns, since the header goes out ahead of the
        // day rows.
        writeDaysCsv(
            rows, [&](QByteArrayView bytes) { written += bytes.toByteArray(); }, true);
        QCOMPARE(written, formatCsv(whole));
        // The 2nd has neither volumes nor a cost, so its last four cells are empty, but the commas
        // are still there and the row has as many fields as the header.
        QVERIFY(written.endsWith("2026-10-02,10,1,,,,\r\n"));
        // Without a priced plan the months read as they always did.
        QVERIFY(formatText(buildReport(lines, Query{Kind::Months, {}, {}}, settings, 2026), settings)
                    .startsWith("Month               Time  Days  Connections\n"));
    }

    // Totals by connection name: time, connections, volumes and cost, the names in alphabetical
    // order case aside; the same in CSV and JSON.
    void totalsByName() {
        // The last connection, in October, lies outside the range of the first query, so ppp0
        // counts two there and three in the report without a range at the end.
        const history::HistoryLineList lines{
            QStringLiteral("12/09/2026 10:00:00  12/09/2026 10:01:30  00:01:30  ppp0"),
            QStringLiteral("12/09/2026 11:00:00  12/09/2026 11:00:10  00:00:10  Phone, hotspot"),
            QStringLiteral("13/09/2026 12:00:00  13/09/2026 12:30:00  00:30:00  ppp0"),
            QStringLiteral("14/09/2026 12:00:00  14/09/2026 12:00:20  00:00:20  backup line"),
            QStringLiteral("20/10/2026 12:00:00  20/10/2026 12:00:20  00:00:20  ppp0")};
        const FormatSettings settings = britishSettings();
        const QList<allowance::Plan> plans = allowance::plansFromProfile(
            "[Allowance dial-up]\nMatch=ppp*\nCurrency=EUR\nPerMinute=0.09\nUnit=60\nPerConnection=0.02\n");
        const QList<std::optional<allowance::LineCost>> costs = allowance::lineCosts(plans, lines, {}, settings, 2026);
        Query query{Kind::Months, QDate(2026, 9, 1), QDate(2026, 9, 30)};
        query.costs = [&](qsizetype line) -> std::optional<Cost> {
            const std::optional<allowance::LineCost> cost = costs.value(line);
            if (!cost)
                return std::nullopt;
            return Cost{cost->minor, plans[cost->plan].prices.currency, 2};
        };
        const VolumeLookup volumes = [](qsizetype line) -> std::optional<Volume> {
            if (line == 0)
                return Volume{1000, 200};
            if (line == 2)
                return Volume{5000, 800};
            return std::nullopt;
        };
        const NamesReport names = buildNames(lines, query, settings, 2026, volumes);
        // Four connections are in the range but two share a name, which leaves three names.
        QCOMPARE(names.names.size(), 3);
        QCOMPARE(names.totals.connectionCount, 4);
        // Comparing raw character codes would put the capital P of Phone ahead of backup. With
        // case aside, backup comes first, and Phone stands before ppp0 because h comes before p.
        QCOMPARE(formatNamesText(names, settings),
                 QByteArray("Name                Time  Connections  Received     Sent      Cost\n"
                            "backup line     00:00:20            1\n"
                            "Phone, hotspot  00:00:10            1\n"
                            "ppp0            00:31:30            2   6.00 kB  1.00 kB  2.92 EUR\n"
                            "Total           00:32:00            4   6.00 kB  1.00 kB  2.92 EUR\n"));
        // The comma in a name puts that field in quotes. Unlike the text and the JSON, the CSV has
        // no total row, so a script can add up the rows as they are.
        QCOMPARE(formatNamesCsv(names),
                 QByteArray("name,seconds,connections,received_bytes,sent_bytes,cost,currency\r\n"
                            "backup line,20,1,,,,\r\n"
                            "\"Phone, hotspot\",10,1,,,,\r\n"
                            "ppp0,1890,2,6000,1000,2.92,EUR\r\n"));
        const QByteArray json = formatNamesJson(names, QStringLiteral("Monitor.log"), QStringLiteral("Monitor.usage"));
        QVERIFY2(json.contains("\"kind\":\"names\""), json.constData());
        QVERIFY2(json.contains("\"begin\":\"2026-09-01\",\n  \"end\":\"2026-09-30\",\n  \"names\":[\n    "
                               "{\"name\":\"backup line\",\"seconds\":20,\"connections\":1,\"receivedBytes\":null,"
                               "\"sentBytes\":null,\"cost\":null,\"currency\":null},"),
                 json.constData());
        QVERIFY2(json.contains(
                     "{\"name\":\"ppp0\",\"seconds\":1890,\"connections\":2,\"receivedBytes\":6000,"
                     "\"sentBytes\":1000,\"cost\":292,\"currency\":\"EUR\"}\n  ],\n  \"total\":{\"seconds\":1920,"),
                 json.constData());
        // No priced plan: no cost column.
        const NamesReport plain = buildNames(lines, Query{Kind::Months, {}, {}}, settings, 2026);
        // The CSV keeps its volume columns even when no volumes were looked up, while the text
        // drops them. Without a range the October line counts too: five connections and 1940
        // seconds, or 00:32:20.
        QVERIFY(formatNamesCsv(plain).startsWith("name,seconds,connections,received_bytes,sent_bytes\r\nbackup"));
        QVERIFY(formatNamesText(plain, settings).endsWith("Total           00:32:20            5\n"));
    }

    // ESC followed by [2J is the standard sequence that clears a terminal's screen. In the text
    // each control character is replaced by U+FFFD, which leaves the rest of the sequence as plain
    // letters.
    void aControlCharacterInANameDoesNotReachTheTerminal() {
        const history::HistoryLineList lines{
            QStringLiteral("12/09/2026 10:00:00  12/09/2026 10:00:01  00:00:01  a\x1b[2Jb\tc")};
        const FormatSettings settings = britishSettings();
        const Report made = buildReport(lines, Query{Kind::Connections, {}, {}}, settings, 2026);
        const QByteArray text = formatText(made, settings);
        QVERIFY(!text.contains('\x1b') && !text.contains('\t'));
        QVERIFY(text.contains(QStringLiteral("a\ufffd[2Jb\ufffdc").toUtf8()));
        // Scripts get the name as it is, escaped where the format asks for it.
        QVERIFY(formatJson(made, QStringLiteral("Monitor.log"), QString()).contains("\"a\\u001b[2Jb\\u0009c\""));
    }

    // Spreadsheets read a field that begins with =, +, - or @ as a formula. Such a name gets an
    // apostrophe in front and is put in quotes, which makes it text.
    void noCsvFieldStartsAFormula_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("a command") << QStringLiteral("=cmd|' /C calc'!A0") << QByteArray("\"'=cmd|' /C calc'!A0\"");
        // The quotes within the name are doubled, as CSV asks for inside a quoted field, in
        // addition to the apostrophe.
        QTest::newRow("a link") << QStringLiteral("=HYPERLINK(\"http://x.example/\",\"y\")")
                                << QByteArray("\"'=HYPERLINK(\"\"http://x.example/\"\",\"\"y\"\")\"");
        QTest::newRow("a plus") << QStringLiteral("+1") << QByteArray("\"'+1\"");
        QTest::newRow("a minus") << QStringLiteral("-1") << QByteArray("\"'-1\"");
        QTest::newRow("an at") << QStringLiteral("@SUM(A1:A2)") << QByteArray("\"'@SUM(A1:A2)\"");
        // The leading tab is dropped and what remains begins with =, so the apostrophe is still
        // needed. The next row shows the same for a carriage return, which would otherwise break
        // the row.
        QTest::newRow("a tab first") << QStringLiteral("\t=1+2") << QByteArray("\"'=1+2\"");
        QTest::newRow("a CR first") << QStringLiteral("\r+1") << QByteArray("\"'+1\"");
        // Control characters are removed from a CSV field, not replaced as in the text. What is
        // left begins with a letter and needs no quotes.
        QTest::newRow("ESC and BEL") << QStringLiteral("a\x1b[2Jb\ac") << QByteArray("a[2Jbc");
        // Shows why the first character has to be judged after the control characters are gone:
        // before that, the name begins with ESC and =1 would get through.
        QTest::newRow("a formula behind a control") << QStringLiteral("\x1b=1") << QByteArray("\"'=1\"");
        // Only the first character counts. A sign further in leaves the name as it is, without
        // apostrophe or quotes.
        QTest::newRow("a sign inside a name") << QStringLiteral("T-Mobile 1+1") << QByteArray("T-Mobile 1+1");
    }
    void noCsvFieldStartsAFormula() {
        QFETCH(QString, name);
        QFETCH(QByteArray, field);
        const history::HistoryLineList lines{QStringLiteral("12/09/2026 10:00:00  12/09/2026 10:00:01  00:00:01  ") +
                                             name};
        const Report made = buildReport(lines, Query{Kind::Connections, {}, {}}, britishSettings(), 2026);
        QCOMPARE(made.connections.size(), 1);
        const QByteArray csv = formatCsv(made);
        // Everything behind the header is compared, so a name that broke the row in two would be
        // noticed. The two empty cells before the line end are the volumes.
        QCOMPARE(csv.mid(csv.indexOf("\r\n") + 2),
                 QByteArray("2026-09-12T10:00:00+02:00,2026-09-12T10:00:01+02:00,1,") + field + ",,\r\n");
    }

    // Units step by 1000, not 1024, and from the kilobyte on a size is shown with three digits:
    // 1.24, 86.3, 123.
    void sizesInDecimalUnits_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << qint64(999) << "999 B";
        QTest::newRow("a kilobyte") << qint64(1000) << "1.00 kB";
        // 999.999 kB rounded to three digits would read 1000 kB, so the unit has to be chosen with
        // the rounding in mind.
        QTest::newRow("rounded up into the next unit") << qint64(999999) << "1.00 MB";
        QTest::newRow("three digits") << qint64(86300000) << "86.3 MB";
        QTest::newRow("gigabytes") << qint64(1240000000) << "1.24 GB";
        QTest::newRow("hundreds") << qint64(123456789012) << "123 GB";
    }
    void sizesInDecimalUnits() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(sizeText(bytes), text);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReport)
#include "tst_Report.moc"
