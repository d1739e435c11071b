// SPDX-License-Identifier: GPL-3.0-or-later
// `konnarit report` as users and scripts run it: no display, nothing written; with no program
// running, and from another folder than the program's while it runs and after it ended.
#include "support/AsOtherUser.h"
#include "support/NotAFile.h"
#include "support/PrivateDisplay.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

namespace {

// Starts the real program's report command as a child process and compares its exit status, both
// output streams and the files it leaves with what fixtures and data rows expect. A test creates a
// TestEnv, writes the history, usage and settings files it needs, and then calls report(), which
// hands back a Run; JSON and CSV output may also go to disk and through reportCheck(), a Python
// script. The files must be in place first, because each call is a fresh process that reads them
// anew. Functions ending in _data fill the rows Qt Test feeds to the function named without that
// ending. Across the tests, status 0 means a clean result, 1 a problem met or a share reached, 2
// refused options or a refused chart target, and 3 a check with nothing to check against.
const QString DataDir = QStringLiteral(KONNARIT_SOURCE_DIR "/tests/data/report/");

// What one run left behind. A run that did not end normally keeps the defaults, so both streams
// are empty and the status is one no test expects.
struct Run {
    // Stays -1 when the program could not start, crashed or ran out of time; the statuses the
    // tests expect run from 0 to 3.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The real program in the test's working directory (or `folder`), with no display, the British
// forms, and no session bus but the one given.
Run report(const TestEnv& env, const QStringList& arguments, const QString& folder = {}, const QString& bus = {}) {
    // Starts from the environment TestEnv prepares and then takes away or fixes what would make
    // the result depend on the machine or session the test runs in.
    QProcessEnvironment environment = env.programEnvironment();
    // Removing the variables differs from setting them empty: the program is to find no display
    // and no platform choice at all. A session bus inherited from the desktop could lead the
    // report to the history of a Konnarit the developer has running.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QString::fromLatin1(name));
    // An empty bus leaves the variable unset, which is what the tests without a running program
    // rely on.
    if (!bus.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    // LC_ALL overrides LANG and the other LC_ variables, so the expected texts can hold dates such
    // as 12/09/2026 whatever the machine's own locale is.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    // The expected offsets depend on this zone: 10:00 on 12 September comes out as 10:00:00+02:00.
    // Tests that write today's date into a history must work it out in the same zone.
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // Relative names such as Monitor.log or chart.png in the arguments are resolved by the program
    // against this folder.
    program.setWorkingDirectory(folder.isEmpty() ? env.workDir() : folder);
    // The word report always goes first, so callers pass just what follows it on the command line.
    program.start(TestEnv::programPath(), QStringList{QStringLiteral("report")} + arguments);
    Run run;
    // The limit is one minute. When it passes, run is returned untouched with status -1, and
    // QProcess's destructor kills the program still running.
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = program.exitCode();
    // QProcess has gathered both streams while waiting, so they can be read after the end without
    // the program blocking on a full pipe.
    run.out = program.readAllStandardOutput();
    run.err = program.readAllStandardError();
    return run;
}

// Gives the raw bytes, so line ends and Latin-1 names reach the program and the comparisons
// undecoded.
QByteArray fixture(const QString& name) {
    return TestEnv::read(DataDir + name);
}

// A python3 that has the module, Debian's first.
QString pythonWith(const QString& module) {
    // findExecutable gives an empty string when the PATH has no python3, and may give the first
    // candidate again, which merely costs a second probe.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        if (python.isEmpty() || !QFileInfo(python).isExecutable())
            continue;
        // Importing the module is the test: Python ends with a status other than 0 when the import
        // fails. An interpreter that lacks the module is passed over and the next one is tried.
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    // Empty means that no interpreter fits; callers turn that into a skipped test, not a failed
    // one.
    return {};
}

// Runs the checking script, whose first argument picks what it does: "schema" takes a schema and a
// JSON file, "csv" takes a CSV file and prints its rows as JSON. The caller gets what the script
// printed, and its status through exitCode, which must not be null; err may be.
QByteArray reportCheck(const QString& python, const QStringList& arguments, int* exitCode, QByteArray* err = nullptr) {
    QProcess check;
    check.start(python, QStringList{QStringLiteral(KONNARIT_SOURCE_DIR "/tests/support/report-check.py")} + arguments);
    check.waitForFinished(60000);
    *exitCode = check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
    // Must come after the wait above, when the script's messages have arrived in full. The schema
    // checks show them as the reason for a failure.
    if (err)
        *err = check.readAllStandardError();
    return check.readAllStandardOutput();
}

} // namespace

// Each slot is independent: it builds a TestEnv of its own, and a slot with rows does so again for
// every row.
class TestReportCommand : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fixture column names a log without its ending, the expected column a whole file name.
    // The rows cover both ways of giving a value, "--format csv" and "--format=json".
    void theFormatsAreTheExpectedOnes_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("months, the default") << "month-123-45-06" << QStringList{} << "month-123-45-06.months.txt";
        QTest::newRow("days as CSV") << "30-hour-day" << QStringList{"--days", "--format", "csv"}
                                     << "30-hour-day.days.csv";
        QTest::newRow("days of a month as JSON")
            << "days-12-13-12" << QStringList{"--days", "2026-09", "--format=json"} << "days-12-13-12.days.json";
        QTest::newRow("connections across a change of summer time")
            << "dst-change" << QStringList{"--connections", "--format", "json"} << "dst-change.connections.json";
        QTest::newRow("connections in Latin-1")
            << "latin1-names" << QStringList{"--connections"} << "latin1-names.connections.txt";
        QTest::newRow("names a spreadsheet must keep whole")
            << "names-commas-quotes-blanks" << QStringList{"--connections", "--format", "csv"}
            << "names-commas-quotes-blanks.connections.csv";
    }
    // The column variable fixture hides the helper of the same name inside this function, so the
    // helper has to be called as ::fixture.
    void theFormatsAreTheExpectedOnes() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), ::fixture(fixture + QStringLiteral(".log")));
        const Run run = report(env, arguments);
        // Compared before the status, so that a failing run shows its message and not just a
        // number.
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QByteArray wanted = ::fixture(expected);
        // The stored JSON has null for both ends of the range, as for a report without one. Asking
        // for --days 2026-09 limits it to that month, so the expected text gets its first and last
        // day, 2026-09-01 and 2026-09-30. If the layout of those two lines changes, this
        // replacement finds nothing and the row fails.
        if (arguments.contains(QLatin1String("2026-09")))
            wanted.replace("\"begin\":null,\n  \"end\":null", "\"begin\":\"2026-09-01\",\n  \"end\":\"2026-09-30\"");
        QCOMPARE(run.out, wanted);
    }

    // Rows of different kinds and ranges go through one schema, among them a log with unreadable
    // lines and a range that holds no connection, since a script has to be able to parse those
    // documents too.
    void theJsonFollowsItsSchema_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("months") << "month-123-45-06" << QStringList{"--months"};
        QTest::newRow("days") << "30-hour-day" << QStringList{"--days"};
        QTest::newRow("a day's connections") << "dst-change" << QStringList{"--connections", "2026-10-25"};
        QTest::newRow("names") << "names-commas-quotes-blanks" << QStringList{"--connections"};
        QTest::newRow("skipped lines") << "bad-lines" << QStringList{"--days", "--begin", "2026-09-01"};
        QTest::newRow("nothing in range") << "bad-lines" << QStringList{"--connections", "--end", "2000-01-01"};
    }
    void theJsonFollowsItsSchema() {
        QFETCH(QString, fixture);
        QFETCH(QStringList, arguments);
        const QString python = pythonWith(QStringLiteral("jsonschema"));
        if (python.isEmpty())
            QSKIP("python3 with jsonschema (Debian's python3-jsonschema) is not installed");
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), ::fixture(fixture + QStringLiteral(".log")));
        // The format is added here, so a row holds just what it wants reported.
        const Run run = report(env, arguments + QStringList{QStringLiteral("--format"), QStringLiteral("json")});
        // Status 1 is accepted because the bad-lines rows may name skipped lines on standard error
        // and still print a document, which must be valid all the same.
        QVERIFY(run.exitCode == 0 || run.exitCode == 1);
        // The script reads a file, so the output is stored first. The relative name has to end up
        // in env.workDir(), where the path given to the script looks for it.
        TestEnv::write(QStringLiteral("report.json"), run.out);
        int exitCode = -1;
        QByteArray err;
        reportCheck(python,
                    {QStringLiteral("schema"), QStringLiteral(KONNARIT_SOURCE_DIR "/data/report.schema.json"),
                     env.workDir() + QStringLiteral("/report.json")},
                    &exitCode, &err);
        QVERIFY2(exitCode == 0, err.constData());
    }

    // Checks the quoting with a CSV reader that is not the program's own: the fields must come
    // back as they were recorded, with commas, quotes and repeated or trailing blanks.
    void theCsvReadsBackWhole() {
        const QString python = pythonWith(QStringLiteral("csv"));
        if (python.isEmpty())
            QSKIP("python3 is not installed");
        TestEnv env;
        // Two fixtures joined into one history, so names from the Latin-1 log are reported beside
        // those with commas and quotes.
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("names-commas-quotes-blanks.log")) +
                                                          fixture(QStringLiteral("latin1-names.log")));
        const Run run =
            report(env, {QStringLiteral("--connections"), QStringLiteral("--format"), QStringLiteral("csv")});
        QCOMPARE(run.exitCode, 0);
        TestEnv::write(QStringLiteral("report.csv"), run.out);
        int exitCode = -1;
        const QByteArray rows =
            reportCheck(python, {QStringLiteral("csv"), env.workDir() + QStringLiteral("/report.csv")}, &exitCode);
        QCOMPARE(exitCode, 0);
        const QJsonArray table = QJsonDocument::fromJson(rows).array();
        // One header row and the eight connections of the two fixtures; a comma or quote that
        // broke a row apart would already show here or in the column count below.
        QCOMPARE(table.size(), 1 + 8);
        QStringList names;
        for (const QJsonValue& row : table) {
            // Six columns is the form without prices. Once a priced plan is set, cost and currency
            // follow as columns 6 and 7, counted from 0.
            QCOMPARE(row.toArray().size(), 6);
            names.append(row.toArray().at(3).toString());
        }
        // The fourth column, header first. The empty entry is a connection without a name, the two
        // blanks in "My  ISP" stay two, and the accented names have to come out as proper Unicode.
        QCOMPARE(names,
                 (QStringList{"name", "Office, Home", "\"Quoted\" name", "My  ISP", "a \"b\", c  ", "",
                              QStringLiteral("Büro"), QStringLiteral("Büro"), QStringLiteral("Café À la Gare")}));
        // Column 0 of the first connection is its begin, with the offset of summer time in Berlin,
        // and column 2 its duration in plain seconds, 60 for one minute.
        QCOMPARE(table.at(1).toArray().at(0).toString(), QStringLiteral("2026-09-12T10:00:00+02:00"));
        QCOMPARE(table.at(1).toArray().at(2).toString(), QStringLiteral("60"));
    }

    // A priced plan adds what each connection cost: in CSV a decimal amount and the currency, empty
    // for a connection no priced plan matches; in JSON minor units, after the schema.
    void aPricedPlanAddsTheCostOfEachConnection() {
        // Asked for jsonschema although the first half only needs csv: the second half validates
        // JSON, and the csv module belongs to Python's standard library.
        const QString python = pythonWith(QStringLiteral("jsonschema"));
        if (python.isEmpty())
            QSKIP("python3 with jsonschema (Debian's python3-jsonschema) is not installed");
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("names-commas-quotes-blanks.log")));
        QVERIFY(QDir().mkpath(env.settingsDir()));
        // Match=Office* covers "Office, Home" but not the quoted name after it. The data price is
        // written with a comma on purpose, to make it unreadable while the fee per connection
        // stays valid.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance Office]\r\nMatch=Office*\r\nCurrency=EUR\r\nPerConnection=0.10\r\n"
                       "PerMB=0,02\r\n");
        Run run = report(env, {QStringLiteral("--connections"), QStringLiteral("--format"), QStringLiteral("csv")});
        // The bad price is named, and the rest of the plan still counts.
        QCOMPARE(run.exitCode, 0);
        // The whole of standard error is compared, so any further warning fails the test too. A
        // bad price leaves the status at 0, unlike a history line that cannot be read, which gives
        // 1.
        QCOMPARE(run.err, QByteArray("konnarit: Monitor.ini, [Allowance Office] PerMB = \"0,02\": not an amount such "
                                     "as 9.99 or 0.002; data has no price.\n"));
        TestEnv::write(QStringLiteral("report.csv"), run.out);
        int exitCode = -1;
        const QJsonArray table =
            QJsonDocument::fromJson(
                reportCheck(python, {QStringLiteral("csv"), env.workDir() + QStringLiteral("/report.csv")}, &exitCode))
                .array();
        QCOMPARE(exitCode, 0);
        // Row 0 is the header. Row 1 matches the plan and costs one fee of 0.10, as its megabytes
        // have no usable price; row 2 matches no plan and its amount stays empty.
        QCOMPARE(table.at(0).toArray().at(6).toString(), QStringLiteral("cost"));
        QCOMPARE(table.at(1).toArray().at(3).toString(), QStringLiteral("Office, Home"));
        QCOMPARE(table.at(1).toArray().at(6).toString(), QStringLiteral("0.10"));
        QCOMPARE(table.at(1).toArray().at(7).toString(), QStringLiteral("EUR"));
        QCOMPARE(table.at(2).toArray().at(6).toString(), QString());

        run = report(env, {QStringLiteral("--connections"), QStringLiteral("--format"), QStringLiteral("json")});
        TestEnv::write(QStringLiteral("report.json"), run.out);
        QByteArray err;
        reportCheck(python,
                    {QStringLiteral("schema"), QStringLiteral(KONNARIT_SOURCE_DIR "/data/report.schema.json"),
                     env.workDir() + QStringLiteral("/report.json")},
                    &exitCode, &err);
        QVERIFY2(exitCode == 0, err.constData());
        const QJsonArray rows = QJsonDocument::fromJson(run.out).object().value(QLatin1String("connections")).toArray();
        // In JSON the amount is a whole number of cents: 0.10 EUR is 10. A connection without a
        // plan has null there, which a script can tell apart from a cost of 0.
        QCOMPARE(rows.at(0).toObject().value(QLatin1String("cost")).toInteger(), 10);
        QVERIFY(rows.at(1).toObject().value(QLatin1String("cost")).isNull());
    }

    // Totals by connection name, in each format: the text with its cost column, the CSV read back,
    // the JSON after the schema.
    void totalsByNameInEachFormat() {
        // Looked for first, as the JSON part of this test cannot do without it; where it is
        // missing the whole function is skipped.
        const QString python = pythonWith(QStringLiteral("jsonschema"));
        if (python.isEmpty())
            QSKIP("python3 with jsonschema (Debian's python3-jsonschema) is not installed");
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("30-hour-day.log")));
        TestEnv::write(QStringLiteral("Monitor.usage"), fixture(QStringLiteral("30-hour-day.usage")));
        QVERIFY(QDir().mkpath(env.settingsDir()));
        // This plan has no Match line. The table below shows that it prices the connections named
        // Office and leaves Home without a cost.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance Office]\r\nCurrency=EUR\r\nPerConnection=0.10\r\nPerMinute=0.01\r\n");
        Run run = report(env, {QStringLiteral("--by"), QStringLiteral("name")});
        // The usage file's broken third line is named, as in every report.
        QCOMPARE(run.exitCode, 1);
        // Office: 21 hours, 1260 minutes at 0.01 and three fees, 12.90.
        QCOMPARE(run.out, QByteArray("Name        Time  Connections  Received     Sent       Cost\n"
                                     "Home    10:00:00            1     999 B      1 B\n"
                                     "Office  21:00:00            3   1.24 GB  86.3 MB  12.90 EUR\n"
                                     "Total   31:00:00            4   1.24 GB  86.3 MB  12.90 EUR\n"));
        // Ending on 12 September leaves out Office's last hour, of the 13th. What remains is 20
        // hours, 72000 seconds: 1200 minutes at 0.01 and two fees of 0.10 make 12.20, which is
        // 0.70 less than the 12.90 above.
        run = report(env, {QStringLiteral("--by=name"), QStringLiteral("--end"), QStringLiteral("2026-09-12"),
                           QStringLiteral("--format"), QStringLiteral("csv")});
        TestEnv::write(QStringLiteral("report.csv"), run.out);
        int exitCode = -1;
        const QJsonArray table =
            QJsonDocument::fromJson(
                reportCheck(python, {QStringLiteral("csv"), env.workDir() + QStringLiteral("/report.csv")}, &exitCode))
                .array();
        QCOMPARE(exitCode, 0);
        // The header, Home and Office: CSV has no row for the total, so a script can add the rows
        // up without counting anything twice.
        QCOMPARE(table.size(), 3);
        // The columns here are not those of a connections report: name at 0, seconds at 1, cost at
        // 5 and currency at 6.
        QCOMPARE(table.at(0).toArray().at(6).toString(), QStringLiteral("currency"));
        QCOMPARE(table.at(2).toArray().at(0).toString(), QStringLiteral("Office"));
        QCOMPARE(table.at(2).toArray().at(1).toString(), QStringLiteral("72000"));
        QCOMPARE(table.at(2).toArray().at(5).toString(), QStringLiteral("12.20"));

        run = report(
            env, {QStringLiteral("--by"), QStringLiteral("name"), QStringLiteral("--format"), QStringLiteral("json")});
        TestEnv::write(QStringLiteral("report.json"), run.out);
        QByteArray err;
        reportCheck(python,
                    {QStringLiteral("schema"), QStringLiteral(KONNARIT_SOURCE_DIR "/data/report.schema.json"),
                     env.workDir() + QStringLiteral("/report.json")},
                    &exitCode, &err);
        QVERIFY2(exitCode == 0, err.constData());
        const QJsonObject document = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(document.value(QLatin1String("kind")).toString(), QStringLiteral("names"));
        // Rows are sorted by name in the expected output, so Home is at 0 and Office at 1. Its
        // cost is in cents, 1290 for 12.90 EUR.
        const QJsonObject office = document.value(QLatin1String("names")).toArray().at(1).toObject();
        QCOMPARE(office.value(QLatin1String("connections")).toInteger(), 3);
        QCOMPARE(office.value(QLatin1String("cost")).toInteger(), 1290);
        QCOMPARE(office.value(QLatin1String("receivedBytes")).toInteger(), 1240000000);

        // Months and days add their connections' costs up, after the same schema.
        for (const char* kind : {"--months", "--days"}) {
            // The order of the two kinds matters: run still holds the --days document when the
            // loop ends, and the check after it reads the "days" array from it.
            run = report(env, {QLatin1String(kind), QStringLiteral("--format"), QStringLiteral("json")});
            TestEnv::write(QStringLiteral("report.json"), run.out);
            reportCheck(python,
                        {QStringLiteral("schema"), QStringLiteral(KONNARIT_SOURCE_DIR "/data/report.schema.json"),
                         env.workDir() + QStringLiteral("/report.json")},
                        &exitCode, &err);
            QVERIFY2(exitCode == 0, err.constData());
        }
        // This is the row of the first day, 12 September. Its 30 hours include Home's 10, which
        // cost nothing, so 20 hours of Office remain: 12.00 and two fees of 0.10, 1220 cents.
        const QJsonObject september =
            QJsonDocument::fromJson(run.out).object().value(QLatin1String("days")).toArray().at(0).toObject();
        QCOMPARE(september.value(QLatin1String("cost")).toInteger(), 1220);
        // In the total line the 2 is the number of days and the 4 the number of connections. The
        // amount must equal the one of the report by name, 12.90.
        run = report(env, {QStringLiteral("--months")});
        QVERIFY2(run.out.endsWith("Total           31:00:00     2            4   1.24 GB  86.3 MB  12.90 EUR\n"),
                 run.out.constData());

        // It stands alone, and groups by nothing else.
        run = report(env, {QStringLiteral("--by"), QStringLiteral("month")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("--by takes name, not 'month'."), run.err.constData());
        run = report(env, {QStringLiteral("--by"), QStringLiteral("name"), QStringLiteral("--days")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("--by name stands alone"), run.err.constData());
    }

    // The worked examples of README.md are what the program prints for their settings and history.
    void theReadmesWorkedExamplesAreWhatItPrints_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("connections") << QStringList{"--connections"} << "plans.connections.txt";
        QTest::newRow("by name") << QStringList{"--by", "name"} << "plans.names.txt";
    }
    // Ties three things together: the program's output, the stored expected files and README.md. A
    // change in the layout of a report has to be carried into both of the others before this
    // passes.
    void theReadmesWorkedExamplesAreWhatItPrints() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("plans.log")));
        TestEnv::write(QStringLiteral("Monitor.usage"), fixture(QStringLiteral("plans.usage")));
        QVERIFY(QDir().mkpath(env.settingsDir()));
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), fixture(QStringLiteral("plans.ini")));
        const Run run = report(env, arguments);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, fixture(expected));
        const QByteArray readme = TestEnv::read(QStringLiteral(KONNARIT_SOURCE_DIR "/README.md"));
        // The fences are part of the search, so the README must show the complete output as one
        // block, with nothing before or after it inside the fences.
        QVERIFY2(readme.contains("```\n" + run.out + "```\n"), "README.md's worked example differs");
        // The settings file has CRLF line ends and the README plain line feeds, so they are
        // converted before the search.
        QVERIFY(readme.contains(QByteArray(fixture(QStringLiteral("plans.ini"))).replace("\r\n", "\n")));
    }

    // Bad lines cost the report its status of 0 but not its content: the days are still printed
    // from the lines that can be read.
    void aLineItCannotReadIsNamedAndSkipped() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("bad-lines.log")));
        const Run run = report(env, {QStringLiteral("--days")});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, fixture(QStringLiteral("bad-lines.days.txt")));
        // Trimming removes the last line feed, which would otherwise add an empty fifth entry to
        // the four messages.
        const QList<QByteArray> errors = run.err.trimmed().split('\n');
        QCOMPARE(errors.size(), 4);
        // September has 30 days, so the 31st is refused. The message gives file, line number, what
        // was wrong and the line itself, so that the user can find and mend it.
        QCOMPARE(errors.at(0), QByteArray("konnarit: Monitor.log:2: '31/09/2026 ' is not a valid date; the line is "
                                          "skipped: 31/09/2026 10:00:00  31/09/2026 10:00:00  00:00:01  Office"));
        QVERIFY(errors.at(1).startsWith("konnarit: Monitor.log:3: "));
        QVERIFY(errors.at(2).startsWith("konnarit: Monitor.log:5: '24:60:00' is not a valid time"));
        QVERIFY(errors.at(3).endsWith(": 13/09/2026 garbage"));
    }

    // Volumes come from the usage file and are matched to the connections of the log. A connection
    // without a usage line has no volume, which is not the same as a volume of 0.
    void theVolumesRecordedBesideTheHistoryAddUp() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("30-hour-day.log")));
        TestEnv::write(QStringLiteral("Monitor.usage"), fixture(QStringLiteral("30-hour-day.usage")));
        Run run = report(env, {QStringLiteral("--days")});
        // Its third line is no usage line: named, and the rest still counts.
        QCOMPARE(run.exitCode, 1);
        // The message names Monitor.usage, not the log, so the user knows which of the two files
        // holds the line.
        QVERIFY2(run.err.startsWith("konnarit: Monitor.usage:3: "), run.err.constData());
        // The units are decimal: 1240000000 bytes show as 1.24 GB. The 13th has a connection but
        // no recorded volume, so its line ends after the count, without trailing blanks.
        QCOMPARE(run.out, QByteArray("Day             Time  Connections  Received     Sent\n"
                                     "12/09/2026  30:00:00            3   1.24 GB  86.3 MB\n"
                                     "13/09/2026  01:00:00            1\n"
                                     "Total       31:00:00            4   1.24 GB  86.3 MB\n"));
        run = report(env, {QStringLiteral("--connections"), QStringLiteral("--format"), QStringLiteral("json")});
        const QJsonObject document = QJsonDocument::fromJson(run.out).object();
        QCOMPARE(document.value(QLatin1String("usageFile")).toString(), QStringLiteral("Monitor.usage"));
        const QJsonArray rows = document.value(QLatin1String("connections")).toArray();
        // The three rows cover the cases: the first connection has both volumes, the second has no
        // usage line and gives null, and the third sent a single byte, which must not be lost in
        // rounding.
        QCOMPARE(rows.at(0).toObject().value(QLatin1String("receivedBytes")).toInteger(), 1240000000);
        QCOMPARE(rows.at(0).toObject().value(QLatin1String("sentBytes")).toInteger(), 86300000);
        QVERIFY(rows.at(1).toObject().value(QLatin1String("receivedBytes")).isNull());
        QCOMPARE(rows.at(2).toObject().value(QLatin1String("sentBytes")).toInteger(), 1);
        // A report must leave the usage file as it was, including the line it complained about.
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), fixture(QStringLiteral("30-hour-day.usage")));
    }

    // A check for a cron job: a line for each limit that reached a share this period, and the
    // exit status says whether one did.
    void checkTellsTheSharesReached_data() {
        QTest::addColumn<QString>("used");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        const QStringList check{QStringLiteral("--check")};
        QTest::newRow("below every share") << "07:00:00" << check << 0 << "";
        QTest::newRow("the first share") << "08:30:00" << check << 1
                                         << "Time allowance 80 % used: 8:30:00 of 10:00:00, 1:30:00 left until ";
        QTest::newRow("beyond the whole: what is over")
            << "11:00:00" << check << 1 << "Time allowance 100 % used: 11:00:00 of 10:00:00, 1:00:00 over until ";
        QTest::newRow("a share given, not reached") << "08:30:00" << (check + QStringList{"90"}) << 0 << "";
        QTest::newRow("a share given, reached") << "08:30:00" << QStringList{QStringLiteral("--check=50%")} << 1
                                                << "Time allowance 50 % used: 8:30:00 of 10:00:00, 1:30:00 left until ";
    }
    void checkTellsTheSharesReached() {
        QFETCH(QString, used);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        // With the period starting on the 1st, a connection of today lies in the current period on
        // whatever day the test runs.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance]\r\nTime=10:00:00\r\nResetDay=1\r\nWarn=80, 90, 100\r\n");
        // The program runs with TZ set to Europe/Berlin. Taking the machine's local date instead
        // would write the wrong day for some hours when its zone is another one.
        const QDate date = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin")).date();
        const QString today = date.toString(QStringLiteral("dd/MM/yyyy"));
        // The connection spans nearly the whole day, but its recorded duration is the one given in
        // the row. The expected lines count that duration, not the distance between begin and end.
        TestEnv::write(QStringLiteral("Monitor.log"), (today + QStringLiteral(" 00:00:01  ") + today +
                                                       QStringLiteral(" 23:59:59  ") + used + QStringLiteral("  a\r\n"))
                                                          .toUtf8());
        const Run run = report(env, arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        if (line.isEmpty()) {
            QCOMPARE(run.out, QByteArray());
        } else {
            // One line even when several shares are passed: at 110 % the shares 80 and 90 are
            // reached as well, but just the highest is told.
            QCOMPARE(run.out.count('\n'), 1);
            // The expected text stops after "until" because the end of the period that follows
            // depends on the day of the run.
            QVERIFY2(run.out.startsWith(line.toUtf8()), run.out.constData());
        }
    }

    // Every plan is checked, each by its own limits, Budget and Warn shares over the connections
    // it names: a line for each limit of each plan reached, [Allowance] first, then the plans in
    // the file's order. Today: 8:30:00 on ppp0, 2:00:00 on the phone's hotspot.
    void checkTellsEveryPlansShares_data() {
        // The rows add their settings up from the pieces below; a piece without a limit gets its
        // Time or Budget line appended in the row, which therefore has to follow its own section
        // at once.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // how each begins
        const QStringList check{QStringLiteral("--check")};
        const QByteArray modem = "[Allowance Modem]\r\nMatch=ppp*\r\n";
        const QByteArray hotspot = "[Allowance Hotspot]\r\nMatch=Phone hotspot\r\n";
        // [Allowance] has no Match and counts both connections: 8:30:00 and 2:00:00 make 10:30:00
        // of 11:00:00, 95 %, so share 90. Modem is at 85 %, share 80. Hotspot has used 120 of 110
        // minutes, 109 %, share 100. No Warn line is given, and the shares expected are 80, 90 and
        // 100.
        const QByteArray three =
            "[Allowance]\r\nTime=11:00:00\r\n" + modem + "Time=10:00:00\r\n" + hotspot + "Time=1:50:00\r\n";
        QTest::newRow("a named plan's time")
            << modem + "Time=10:00:00\r\n"
            << check << 1 << QStringList{"Modem: 80 % of the time used, 8:30:00 of 10:00:00, 1:30:00 left until "};
        QTest::newRow("every plan, a line each") << three << check << 1
                                                 << QStringList{"Time allowance 90 % used: 10:30:00 of 11:00:00, "
                                                                "0:30:00 left until ",
                                                                "Modem: 80 % of the time used, 8:30:00 of 10:00:00, "
                                                                "1:30:00 left until ",
                                                                "Hotspot: 100 % of the time used, 2:00:00 of 1:50:00, "
                                                                "0:10:00 over until "};
        // With 90 given, Modem at 85 % drops out. Hotspot is far beyond 90 %, yet its line names
        // the share that was asked for and not the 100 it would report by itself.
        QTest::newRow("every plan at the share given")
            << three << QStringList{QStringLiteral("--check"), QStringLiteral("90")} << 1
            << QStringList{"Time allowance 90 % used: 10:30:00 of 11:00:00, 0:30:00 left until ",
                           "Hotspot: 90 % of the time used, 2:00:00 of 1:50:00, 0:10:00 over until "};
        // Modem is at 8:30:00 of 20:00:00, 42.5 %, and silent. Hotspot has used 120 of 140
        // minutes, 85.7 %, which reaches 80. One plan reached is enough for status 1.
        QTest::newRow("one plan below its shares, one reached")
            << modem + "Time=20:00:00\r\n" + hotspot + "Time=2:20:00\r\n"
            << check << 1 << QStringList{"Hotspot: 80 % of the time used, 2:00:00 of 2:20:00, 0:20:00 left until "};
        // The same 42.5 % that prints nothing in the row above reaches this plan's own share of
        // 40.
        QTest::newRow("a plan's own Warn shares")
            << modem + "Time=20:00:00\r\nWarn=40\r\n"
            << check << 1 << QStringList{"Modem: 40 % of the time used, 8:30:00 of 20:00:00, 11:30:00 left until "};
        QTest::newRow("no plan reached") << modem + "Time=20:00:00\r\n" + hotspot + "Time=5:00:00\r\n"
                                         << check << 0 << QStringList{};
        // 510 minutes at a cent: 5.10 EUR of 6.00 EUR.
        QTest::newRow("a plan's budget")
            << modem + "Currency=EUR\r\nPerMinute=0.01\r\nBudget=6.00\r\n"
            << check << 1 << QStringList{"Modem: 80 % of the budget used, 5.10 EUR of 6.00 EUR, 0.90 EUR left until "};
        // Without a Match the budget counts both connections: 630 minutes at 0.01 are 6.30 of
        // 7.00, exactly 90 %. A share met to the cent counts as reached.
        QTest::newRow("the budget of [Allowance]")
            << QByteArray("[Allowance]\r\nCurrency=EUR\r\nPerMinute=0.01\r\nBudget=7.00\r\n") << check << 1
            << QStringList{"Budget 90 % used: 6.30 EUR of 7.00 EUR, 0.70 EUR left until "};
    }
    void checkTellsEveryPlansShares() {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), settings);
        const QDate date = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin")).date();
        const QString today = date.toString(QStringLiteral("dd/MM/yyyy"));
        // One connection for each named plan, both within today. Their durations agree with their
        // begin and end, and the expected lines are worked out from these 510 and 120 minutes.
        TestEnv::write(QStringLiteral("Monitor.log"),
                       (today + QStringLiteral(" 00:00:01  ") + today +
                        QStringLiteral(" 08:30:01  08:30:00  ppp0\r\n") + today + QStringLiteral(" 09:00:00  ") +
                        today + QStringLiteral(" 11:00:00  02:00:00  Phone hotspot\r\n"))
                           .toUtf8());
        const Run run = report(env, arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        const QStringList out = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The number of lines has to be settled before the loop, which takes out.at(i) for every
        // expected line. It also catches a line from a plan that should have stayed silent.
        QVERIFY2(out.size() == lines.size(), run.out.constData());
        // Compared position by position, so the order of the plans is checked along with the
        // texts.
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(out.at(i).startsWith(lines.at(i)), qPrintable(out.at(i)));
    }

    // Plans that only price their connections have nothing to check.
    void checkWithPlansButNoLimit() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        // A price per minute alone gives a cost but nothing to measure it against. The status is 3
        // and not 0, so a cron job can tell "nothing is set" from "nothing is reached".
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance Modem]\r\nMatch=ppp*\r\nCurrency=EUR\r\nPerMinute=0.01\r\n");
        TestEnv::write(QStringLiteral("Monitor.log"), QByteArray());
        const Run run = report(env, {QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.out, QByteArray());
        QVERIFY2(run.err.contains("No plan has a limit or a budget"), run.err.constData());
    }

    // A check with nothing to check against says so with a status of its own; a bad share is a
    // bad option.
    void checkWithoutAnAllowanceOrWithABadShare() {
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), QByteArray());
        // TestEnv has no settings file here, so there is neither an allowance nor a plan. The
        // message differs from the one for plans that lack a limit.
        Run run = report(env, {QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.err.contains("No allowance is set"), run.err.constData());
        // The history named does not exist, which by itself would give status 1. Getting 3 shows
        // that the missing allowance is what gets reported.
        run = report(env, {QStringLiteral("--check"), QStringLiteral("--file"), QStringLiteral("nowhere.log")});
        QCOMPARE(run.exitCode, 3);
        // A share of 0 would be reached by anything, so it is refused like a word that is no
        // number. No allowance is set here either, so 2 instead of 3 shows that the options are
        // judged first.
        for (const QString& bad : {QStringLiteral("--check=0"), QStringLiteral("--check=ninety")}) {
            run = report(env, {bad});
            QCOMPARE(run.exitCode, 2);
            QVERIFY2(run.err.contains("--check wants a share"), run.err.constData());
        }
        // The two options ask for different outputs and cannot be given together.
        run = report(env, {QStringLiteral("--check"), QStringLiteral("--period")});
        QCOMPARE(run.exitCode, 2);
    }

    // The billing period: its days, then what it used with the volumes recorded beside them, each
    // limit and the projection; the JSON follows the schema with the period in it.
    void thePeriodIsTheAllowancesCurrentOne() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        // 40 hours are 144000 seconds and 10G is 10000000000 bytes; the checks on the JSON below
        // use these numbers.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance]\r\nTime=40:00:00\r\nData=10G\r\nResetDay=1\r\n");
        // Before the period, then two hours today, one of them with its volume.
        // Today as the program sees it, in its time zone.
        const QDate date = QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Europe/Berlin")).date();
        const QString today = date.toString(QStringLiteral("dd/MM/yyyy"));
        // Two months back is outside a monthly period on any day of the month. Its ten hours must
        // not turn up, which the search for "10:00:00" in the output relies on.
        const QString before = date.addMonths(-2).toString(QStringLiteral("dd/MM/yyyy"));
        const QString line = today + QStringLiteral(" 00:10:00  ") + today + QStringLiteral(" 01:10:00  01:00:00  b");
        TestEnv::write(QStringLiteral("Monitor.log"),
                       (before + QStringLiteral(" 09:00:00  ") + before + QStringLiteral(" 19:00:00  10:00:00  a\r\n") +
                        line + QStringLiteral("\r\n") + today + QStringLiteral(" 02:00:00  ") + today +
                        QStringLiteral(" 03:00:00  01:00:00  c\r\n"))
                           .toUtf8());
        // Cuts the log line off just before its duration, which leaves begin and end, and appends
        // the received and sent bytes. A usage line is thus written with the same two times as the
        // connection it belongs to, here b; c gets none.
        TestEnv::write(
            QStringLiteral("Monitor.usage"),
            (line.left(line.indexOf(QStringLiteral("  01:00:00"))) + QStringLiteral("  1000000  500000\r\n")).toUtf8());
        Run run = report(env, {QStringLiteral("--period")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(today.toUtf8() + "  02:00:00            2"), run.out.constData());
        QVERIFY2(!run.out.contains("10:00:00"), run.out.constData());
        // Two hours of 40 are 5 %. The data is 1000000 + 500000 = 1500000 bytes, shown as 1.50 MB,
        // and its 0.015 % of 10 GB rounds to 0 %.
        QVERIFY2(run.out.contains("\nTime 2:00:00 of 40:00:00 (5 %), 38:00:00 left"), run.out.constData());
        QVERIFY2(run.out.contains("\nData 1.50 MB of 10.0 GB (0 %)"), run.out.constData());

        run = report(env, {QStringLiteral("--period"), QStringLiteral("--format"), QStringLiteral("json")});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject period = QJsonDocument::fromJson(run.out).object().value(QLatin1String("period")).toObject();
        QCOMPARE(period.value(QLatin1String("usedSeconds")).toInteger(), 7200);
        QCOMPARE(period.value(QLatin1String("usedBytes")).toInteger(), 1500000);
        QCOMPARE(period.value(QLatin1String("time")).toObject().value(QLatin1String("allowed")).toInteger(), 144000);
        // Written as a subtraction to show where the number comes from: 9998500000 bytes left.
        QCOMPARE(period.value(QLatin1String("data")).toObject().value(QLatin1String("left")).toInteger(),
                 10000000000 - 1500000);
        // Nothing above needs Python, so those checks have run by now. Where the module is missing
        // the function ends here, and the run without an allowance below is not reached.
        const QString python = pythonWith(QStringLiteral("jsonschema"));
        if (python.isEmpty())
            QSKIP("python3 with jsonschema (Debian's python3-jsonschema) is not installed");
        TestEnv::write(QStringLiteral("report.json"), run.out);
        int exitCode = -1;
        QByteArray err;
        reportCheck(python,
                    {QStringLiteral("schema"), QStringLiteral(KONNARIT_SOURCE_DIR "/data/report.schema.json"),
                     env.workDir() + QStringLiteral("/report.json")},
                    &exitCode, &err);
        QVERIFY2(exitCode == 0, err.constData());

        // Without an allowance there is no period to report.
        QFile::remove(env.settingsDir() + QStringLiteral("/Monitor.ini"));
        run = report(env, {QStringLiteral("--period")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("No allowance is set"), run.err.constData());
    }

    // The message column holds a piece that is enough to tell which rule refused the arguments,
    // since the status is the same 2 for all rows.
    void badOptionsEndWithTwo_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("message");
        // The date rows have the right form but name no real day or month, or have the wrong form.
        // The chart rows cover kinds that cannot be drawn: --days needs a month with it, as the
        // picture test further down gives it.
        QTest::newRow("unknown option") << QStringList{"--weeks"} << QByteArray("Unknown option '--weeks'");
        QTest::newRow("a month that is no month") << QStringList{"--days", "2026-13"} << QByteArray("--days wants");
        QTest::newRow("a day that is no day")
            << QStringList{"--connections", "2026-02-30"} << QByteArray("--connections wants");
        QTest::newRow("a date in another form") << QStringList{"--begin", "01/11/2026"} << QByteArray("--begin wants");
        QTest::newRow("begin after end") << QStringList{"--begin", "2026-11-02", "--end", "2026-11-01"}
                                         << QByteArray("--begin is after --end");
        QTest::newRow("two kinds") << QStringList{"--days", "--months"} << QByteArray("Give one of");
        QTest::newRow("a format it has not") << QStringList{"--format", "xml"} << QByteArray("--format is");
        QTest::newRow("a chart of connections")
            << QStringList{"--connections", "--chart", "c.png"} << QByteArray("--chart draws");
        QTest::newRow("a chart of every day")
            << QStringList{"--days", "--chart", "c.png"} << QByteArray("--chart draws");
        QTest::newRow("a size too small")
            << QStringList{"--chart", "c.png", "--size", "20x20"} << QByteArray("--size wants");
        // The history is written as ./Monitor.log, another spelling of the default name, so
        // comparing the two names as text would not notice that the chart is about to replace it.
        QTest::newRow("a chart over the history")
            << QStringList{"--chart", "./Monitor.log"} << QByteArray("would replace the history");
        QTest::newRow("an argument of none") << QStringList{"november"} << QByteArray("Unexpected argument");
        // These are words and values a number parser may accept: "nan" and "inf" are valid doubles
        // in many of them, and 1e999 is too large for a double. NaN also fails every comparison,
        // so a plain range check with < and > could let it through.
        for (const char* scale : {"nan", "NaN", "-nan", "inf", "-inf", "1e999"})
            QTest::addRow("a scale of %s", scale)
                << QStringList{"--chart", "c.png", "--scale", scale} << QByteArray("--scale wants a number");
    }
    void badOptionsEndWithTwo() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, message);
        TestEnv env;
        // The history is valid, so nothing but the arguments can be the cause of status 2.
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("30-hour-day.log")));
        const Run run = report(env, arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(run.err.contains("Try 'konnarit report --help'."));
        // Nothing may go to standard output, so a script that reads it never takes an error for a
        // report. The history is compared as well, mainly for the row that aims the chart at it.
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), fixture(QStringLiteral("30-hour-day.log")));
    }

    // Run from another folder, the report reads the running program's history, as it tells on the
    // bus; once it ended, the one it noted as last used; and says which it read.
    void aReportFromAnotherFolderReadsTheProgramsHistory() {
        // A private bus for this test, declared before the program so that it is still there when
        // the program's QProcess is destroyed.
        PrivateDisplay bus;
        QString why;
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("month-123-45-06.log")));
        // The program tells and notes an absolute path, and the messages quote it, so the
        // comparisons need this form.
        const QString history = QDir(env.workDir()).absoluteFilePath(QStringLiteral("Monitor.log"));
        // A folder with no history in it at first: whatever report is printed from here must have
        // come from the bus or from the note.
        const QString elsewhere = env.home() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        const QByteArray months = fixture(QStringLiteral("month-123-45-06.months.txt"));

        QProcessEnvironment environment = env.programEnvironment();
        // The program and the reports below have to share this bus; with another address they
        // could not find each other.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        QProcess program;
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        const QString note = env.settingsDir() + QStringLiteral("/history.path");
        // The program writes its note some time after it has started. Waiting for the exact
        // content, one path and a line feed, also keeps the overwriting further down from coming
        // before the program's own first write.
        QVERIFY(waitFor([&] { return TestEnv::read(note) == history.toUtf8() + '\n'; }, 15000));
        // The word struct is needed because a function of the same name hides the type. The check
        // is that only the owner may read or write the note, mode 0600.
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(note).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0600u);
        // While it runs, what it says on the bus wins over the note.
        TestEnv::write(note, (elsewhere + QStringLiteral("/Monitor.log\n")).toUtf8());
        Run run;
        QVERIFY(waitFor(
            [&] {
                // The wait is over when the report is right, not after the first run: the program
                // may have written its note before it answers on the bus, and until then a report
                // finds nothing here.
                run = report(env, {}, elsewhere, bus.sessionBus());
                return run.out == months;
            },
            15000));
        QCOMPARE(run.exitCode, 0);
        // On standard error, so that standard output holds the report alone and can still be
        // piped.
        QCOMPARE(run.err, "konnarit: Reading the running Konnarit's history, \"" + history.toUtf8() + "\".\n");
        // The program must have ended before the next step, or the bus would answer again and the
        // note would not be tried.
        program.terminate();
        QVERIFY(program.waitForFinished(10000));

        // Ended: the note, which names the history the program used last.
        TestEnv::write(note, history.toUtf8() + '\n');
        // The bus itself is still running; it is just that Konnarit is no longer on it.
        run = report(env, {}, elsewhere, bus.sessionBus());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, months);
        QCOMPARE(run.err, "konnarit: Reading the history Konnarit last used, \"" + history.toUtf8() + "\".\n");
        // In the program's own folder nothing is said, and --file still wins.
        run = report(env, {}, env.workDir(), bus.sessionBus());
        QCOMPARE(run.out, months);
        QCOMPARE(run.err, QByteArray());
        // A different history under the same relative name. With --file it is the one in the
        // working folder that counts, which the output differing from months proves, and no
        // message is printed since the user chose the file.
        TestEnv::write(elsewhere + QStringLiteral("/Monitor.log"), fixture(QStringLiteral("30-hour-day.log")));
        run = report(env, {QStringLiteral("--file"), QStringLiteral("Monitor.log")}, elsewhere, bus.sessionBus());
        QCOMPARE(run.err, QByteArray());
        QVERIFY(run.out != months);
        // A note that is not one absolute path is not followed.
        TestEnv::write(note, "Monitor.log\n");
        // Removed so that the default name leads nowhere in this folder. The relative path in the
        // note must then not be tried either, and the report says that nothing is recorded yet.
        QFile::remove(elsewhere + QStringLiteral("/Monitor.log"));
        run = report(env, {}, elsewhere, bus.sessionBus());
        QCOMPARE(run.out, QByteArray("No connection is recorded yet in \"Monitor.log\".\n"));
    }

    // Before the first connection, the program's own history is not there yet: a report of nothing,
    // said in one line, and for scripts a document with no rows.
    void aHistoryNotYetMadeIsAReportOfNothing_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QByteArray said = "No connection is recorded yet in \"Monitor.log\".\n";
        QTest::newRow("text") << QStringList{} << said << QByteArray();
        QTest::newRow("CSV") << QStringList{"--days", "--format", "csv"} << QByteArray("date,seconds,connections")
                             << "konnarit: " + said;
        QTest::newRow("JSON") << QStringList{"--format", "json"} << QByteArray("\"months\":[]") << "konnarit: " + said;
    }
    void aHistoryNotYetMadeIsAReportOfNothing() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        TestEnv env;
        const Run run = report(env, arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.startsWith(out) || run.out.contains(out), run.out.constData());
        QCOMPARE(run.err, err);
        // Reading must not create the history as a side effect.
        QVERIFY(!QFileInfo::exists(env.workDir() + QStringLiteral("/Monitor.log")));
    }

    // Before the first connection a check has nothing recorded to count, but it checks all the same
    // (a first connection that runs counts) and prints no more than its lines.
    void aCheckBeforeTheFirstConnectionChecks() {
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), "[Allowance]\r\nTime=10:00:00\r\n");
        // Status 0 with nothing on standard output: zero hours of ten reach no share. The notice
        // stands on standard error, where it does not count as a line of the check.
        Run run = report(env, {QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QByteArray());
        QCOMPARE(run.err, QByteArray("konnarit: No connection is recorded yet in \"Monitor.log\".\n"));
        QFile::remove(env.settingsDir() + QStringLiteral("/Monitor.ini"));
        // Without the settings the result becomes 3 although there is still no history, so the
        // missing allowance is told apart from the missing file.
        run = report(env, {QStringLiteral("--check")});
        QCOMPARE(run.exitCode, 3);
        QCOMPARE(run.out, QByteArray());
    }

    void aHistoryItCannotReadEndsWithOne() {
        TestEnv env;
        // A history named by --file is the user's choice: one that is not there is said as such.
        Run run = report(env, {QStringLiteral("--file"), QStringLiteral("Monitor.log")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Cannot read the history \"Monitor.log\": There is no such file."),
                 run.err.constData());
        // A folder exists and can be opened by some calls, but it is no history. It must end with
        // a message and status 1 and not pass for an empty file.
        QDir().mkdir(env.workDir() + QStringLiteral("/folder"));
        run = report(env, {QStringLiteral("--file"), QStringLiteral("folder")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains("Cannot read the history \"folder\""), run.err.constData());
    }

    void itReadsAHistoryItCannotWrite() {
        TestEnv env;
        const QString folder = env.workDir() + QStringLiteral("/elsewhere");
        QDir().mkdir(folder);
        TestEnv::write(folder + QStringLiteral("/Monitor.log"), fixture(QStringLiteral("month-123-45-06.log")));
        // Neither the file nor, below, its folder can be written, which is how a history on a
        // read-only medium or from a backup looks.
        QFile::setPermissions(folder + QStringLiteral("/Monitor.log"), QFile::ReadOwner | QFile::ReadGroup);
        // Names and modification time are taken before the run, hidden files included, so that a
        // lock or temporary file left beside the history would be noticed afterwards.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const QDateTime modified = QFileInfo(folder + QStringLiteral("/Monitor.log")).lastModified();
        {
            // Lives only in this block, so the folder's state is checked after readOnly has been
            // destroyed.
            ReadOnlyFolder readOnly(folder);
            QVERIFY(readOnly.ok());
            const Run run = report(env, {QStringLiteral("--file"), folder + QStringLiteral("/Monitor.log")});
            QCOMPARE(run.err, QByteArray());
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.out, fixture(QStringLiteral("month-123-45-06.months.txt")));
        }
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        QCOMPARE(QFileInfo(folder + QStringLiteral("/Monitor.log")).lastModified(), modified);
        // The working folder must hold nothing new either; it contains just the folder this test
        // made.
        QCOMPARE(QDir(env.workDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"elsewhere"});
    }

    // What the chart would replace if it were written anyway; as root a device node of the test's
    // own stands for the machine's.
    void aChartThatCannotStandThereEndsWithTwo_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("reason");
        QTest::newRow("a FIFO") << int(SpecialKind::Fifo) << QByteArray("It is a FIFO, not a file.");
        QTest::newRow("a socket") << int(SpecialKind::Socket) << QByteArray("It is a socket, not a file.");
        QTest::newRow("a folder") << int(SpecialKind::Folder) << QByteArray("It is a folder, not a file.");
        QTest::newRow("a link to a device")
            << int(SpecialKind::LinkToDevZero) << QByteArray("It is a character device, not a file.");
        QTest::newRow("a read-only file") << -1 << QByteArray("It is read-only.");
        QTest::newRow("a folder that is not there") << -2 << QByteArray("Its folder is not there.");
    }
    void aChartThatCannotStandThereEndsWithTwo() {
        QFETCH(int, kind);
        QFETCH(QByteArray, reason);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("month-123-45-06.log")));
        QString chart = QStringLiteral("chart.png");
        if (kind >= 0) {
            QString why;
            QVERIFY2(makeSpecialFile(env.workDir() + QLatin1Char('/') + chart, SpecialKind(kind), &why),
                     qPrintable(why));
        } else if (kind == -1) {
            TestEnv::write(chart, "an old chart");
            QVERIFY(QFile::setPermissions(chart, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else {
            // The folder "gone" is never made. The program has to refuse and not create it.
            chart = QStringLiteral("gone/chart.png");
        }
        // Describes each entry by name, mode and size. Mode is printed in octal and includes the
        // file type, so a FIFO replaced by a plain file of the same name would show. QDir::System
        // is needed for FIFOs, sockets and devices to be listed at all.
        const auto standing = [&] {
            QDir dir(env.workDir());
            QStringList names;
            for (const QFileInfo& entry :
                 dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                // lstat describes a link itself and not its target, so a link swapped for a file
                // is noticed too.
                struct stat info {};
                ::lstat(QFile::encodeName(entry.absoluteFilePath()).constData(), &info);
                names << entry.fileName() + QLatin1Char(' ') + QString::number(info.st_mode, 8) + QLatin1Char(' ') +
                             QString::number(info.st_size);
            }
            return names;
        };
        const QStringList before = standing();
        const Run run = report(env, {QStringLiteral("--chart"), chart});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("Cannot write the chart \"" + chart.toUtf8() + "\": " + reason), run.err.constData());
        QCOMPARE(run.out, QByteArray());
        // Nothing replaced, nothing removed and no half-made picture left beside the target.
        QCOMPARE(standing(), before);
        if (kind == -1)
            QCOMPARE(TestEnv::read(chart), QByteArray("an old chart"));
    }

    // Another user's link in a shared folder would have the chart replace a file of their choosing.
    void aChartIsNotWrittenThroughALinkAnotherUserPlanted() {
        // Making a file as another user needs rights that an ordinary test run may lack;
        // unavailable() then holds the reason, shown with the skip.
        const OtherUser user;
        if (!user.unavailable().isEmpty())
            QSKIP(qPrintable(user.unavailable()));
        TestEnv env;
        // Opens the folder above the working folder for others to pass through, without which the
        // other user could not reach the shared folder by its path.
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(env.workDir()).absolutePath()).constData(), 0755), 0);
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("month-123-45-06.log")));
        TestEnv::write(QStringLiteral("mine"), "the user's own file");
        QVERIFY(QDir().mkpath(QStringLiteral("shared")));
        // Set explicitly because the mode of a folder just made is cut down by the umask. 01777 is
        // the mode of /tmp: everyone may write, and the sticky bit keeps users from removing each
        // other's entries.
        QCOMPARE(::chmod("shared", 01777), 0);
        const QString link = env.workDir() + QStringLiteral("/shared/chart.png");
        const QString target = env.workDir() + QStringLiteral("/mine");
        // The link must be made under the other user's id, since its owner is what the program
        // judges by. The result of symlink() comes back as text, "0" for success.
        const auto planted = user.run([&] {
            return QByteArray::number(
                ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()));
        });
        // Checked before it is dereferenced: the first check is that there is an answer, the
        // second that the link was made.
        QVERIFY(planted);
        QCOMPARE(*planted, QByteArray("0"));
        const Run run = report(env, {QStringLiteral("--chart"), link});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("It is a symbolic link that another user made in a folder that everyone may write "
                                  "to, and is not followed."),
                 run.err.constData());
        // Both ends are checked: the file behind the link keeps its text, and the link is still a
        // link and was not replaced by a picture.
        QCOMPARE(TestEnv::read(target), QByteArray("the user's own file"));
        QVERIFY(QFileInfo(link).isSymLink());
    }

    // The scale multiplies the size in pixels: 640x320 at scale 2 gives a picture of 1280x640.
    // Without --days the chart shows the months.
    void theChartIsAPictureOfTheAskedSize_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QSize>("size");
        QTest::newRow("the days of a month, by default 800x400") << QStringList{"--days", "2026-09"} << QSize(800, 400);
        QTest::newRow("the months at a size of its own") << QStringList{"--size", "640x320"} << QSize(640, 320);
        QTest::newRow("twice as fine for a HiDPI screen")
            << QStringList{"--days", "2026-09", "--size", "640x320", "--scale", "2"} << QSize(1280, 640);
    }
    void theChartIsAPictureOfTheAskedSize() {
        QFETCH(QStringList, arguments);
        QFETCH(QSize, size);
        TestEnv env;
        TestEnv::write(QStringLiteral("Monitor.log"), fixture(QStringLiteral("month-123-45-06.log")));
        const Run run = report(env, arguments + QStringList{QStringLiteral("--chart"), QStringLiteral("chart.png")});
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(run.exitCode, 0);
        // With --chart the picture is the whole result, and no table is printed beside it.
        QCOMPARE(run.out, QByteArray());
        QImage picture;
        // The format is named so that the file is read as PNG whatever its name suggests; a file
        // in another format fails to load.
        QVERIFY(picture.load(env.workDir() + QStringLiteral("/chart.png"), "png"));
        QCOMPARE(picture.size(), size);
        // A new file, made whole: nothing beside it stays from the making.
        QCOMPARE(QDir(env.workDir())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase),
                 (QStringList{"chart.png", "Monitor.log"}));
        // For looking at the pictures by eye: set the variable to an existing folder and each row
        // saves its picture there, named after the row with dashes for blanks, such as
        // the-months-at-a-size-of-its-own.png. The result of saving does not affect the test.
        if (qEnvironmentVariableIsSet("KONNARIT_KEEP_CHARTS"))
            picture.save(qEnvironmentVariable("KONNARIT_KEEP_CHARTS") + QLatin1Char('/') +
                         QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) +
                         QStringLiteral(".png"));
    }
};

// Starts the tests with a QCoreApplication, so the test itself runs without a display as well;
// QImage does not need a GUI application. The moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestReportCommand)
#include "tst_ReportCommand.moc"
