// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of connections, the running total and the history line, driven through the line with no
// window: what the recorder counts and what it writes.
#include "recorder/RecorderFixture.h"

#include "logic/history/HistoryGrouping.h"
#include "platform/storage/Registry.h"
#include "support/FileSizeLimit.h"
#include "support/HiveTotal.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace platform::tapi;

namespace {

// Times connections by the test clock and checks that four records agree: the running total in
// memory, the total in the hive, the history lines in memory and Monitor.log. The seconds in a
// line are read back with the program's own history code, so what was written can be held against
// what was counted. Totals and settings are put in place before the recorder starts, as it reads
// them then. The last tests make a file unreadable or limit file sizes, and check that the problem
// is reported once and that later saves catch up.
qint64 lineSeconds(const QString& line) {
    return history::durationSeconds(line.toUtf8(), platform::formatSettings());
}

} // namespace

// Each test builds its fixture before it touches the hive or the settings, so that these are the
// files in the fixture's private home. Nothing carries over from one test to the next.
class TestRecorderAccounting : public QObject {
    Q_OBJECT

private:
    // One whole connection on call 1, from the fixture's clock to `day` h:m:s.
    static void connection(RecorderFixture& m, int day, int h, int mi, int s) {
        // The start is wherever the clock stands, so a test that wants another start sets the
        // clock first. From the fixture's 14:03:27, an end at 14:04:27 makes 60 seconds.
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(day, h, mi, s);
        m.callState(1, LINECALLSTATE_IDLE);
    }
    static std::int32_t total(const RecorderFixture& m) { return m.recorder->accounting().totalSeconds(); }
    static QStringList lines(const RecorderFixture& m) { return m.recorder->history().lines().toStringList(); }

private Q_SLOTS:
    // The added seconds and the printed line are given separately, so an error in either one
    // shows.
    void connectionAddsItsDurationAndWritesItsLine_data() {
        QTest::addColumn<int>("endDay");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<int>("added");
        QTest::addColumn<QString>("line");
        // 1 hour, 6 minutes and 33 seconds are 3600 + 360 + 33 = 3993 seconds.
        QTest::newRow("14:03:27 to 15:10:00")
            << 12 << QTime(15, 10, 0) << 3993 << "12/09/1998 14:03:27  12/09/1998 15:10:00  01:06:33  Office";
        QTest::newRow("past midnight") << 13 << QTime(0, 3, 27) << 36000
                                       << "12/09/1998 14:03:27  13/09/1998 00:03:27  10:00:00  Office";
        // A day or more: the line's duration is the true length, as the total is.
        QTest::newRow("exactly 24 hours adds a day")
            << 13 << QTime(14, 3, 27) << 86400 << "12/09/1998 14:03:27  13/09/1998 14:03:27  24:00:00  Office";
        // 25 x 3600 + 600 = 90600 seconds. A duration kept as a time of day would lose the whole
        // day and say 01:10:00.
        QTest::newRow("25 hours 10 minutes adds all of it")
            << 13 << QTime(15, 13, 27) << 90600 << "12/09/1998 14:03:27  13/09/1998 15:13:27  25:10:00  Office";
    }
    void connectionAddsItsDurationAndWritesItsLine() {
        QFETCH(int, endDay);
        QFETCH(QTime, end);
        QFETCH(int, added);
        QFETCH(QString, line);
        RecorderFixture m;
        m.names = {QStringLiteral("Office")};
        // A total other than zero shows that connections add to it: the first row must end at 100
        // + 3993 = 4093, in memory and in the hive.
        setHiveTotal(QStringLiteral("100"));
        m.start();
        const connection::ConnectionAccounting& accounting = m.recorder->accounting();
        QCOMPARE(total(m), 100);
        m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(accounting.connectStart(), m.clock().now());
        QCOMPARE(accounting.connectionName(), QStringLiteral("Office"));
        m.names.clear(); // the line keeps the names taken at the start
        m.setTime(endDay, end.hour(), end.minute(), end.second());
        m.callState(1, LINECALLSTATE_IDLE);

        QCOMPARE(total(m), 100 + added);
        QCOMPARE(hiveTotal(), 100 + added);
        QCOMPARE(lines(m), QStringList{line});
        QCOMPARE(RecorderFixture::log(), line.toUtf8() + "\r\n");
        // A start of zero means that no connection is being timed; the name is cleared along with
        // it.
        QCOMPARE(accounting.connectStart(), 0.0);
        QVERIFY(accounting.connectionName().isEmpty());
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        QVERIFY(m.takeProblems().isEmpty());
    }

    // Here the wall clock and the time that really passed disagree, as they do at a
    // daylight-saving change or when the clock is set.
    void trueLengthCountsWhateverTheWallClockDoes_data() {
        QTest::addColumn<QTime>("start");
        QTest::addColumn<QTime>("wallEnd");
        QTest::addColumn<int>("passed");
        QTest::addColumn<QString>("line");
        // The end is the start plus the true length, so the fields agree whatever the wall clock did.
        QTest::newRow("clocks go forward an hour")
            << QTime(1, 30, 0) << QTime(3, 30, 0) << 3600 << "12/09/1998 01:30:00  12/09/1998 02:30:00  01:00:00  ppp0";
        // The wall clock reads 01:50:00 at both ends, a difference of nothing, yet 3600 seconds
        // are counted. The printed end, 02:50:00, is worked out and not read from the clock.
        QTest::newRow("clocks go back an hour")
            << QTime(1, 50, 0) << QTime(1, 50, 0) << 3600 << "12/09/1998 01:50:00  12/09/1998 02:50:00  01:00:00  ppp0";
        // By the wall clock this connection would last minus one hour. The 600 seconds that passed
        // are counted, and the end is 14:00:00 plus 10 minutes.
        QTest::newRow("clock stepped back before the start")
            << QTime(14, 0, 0) << QTime(13, 0, 0) << 600 << "12/09/1998 14:00:00  12/09/1998 14:10:00  00:10:00  ppp0";
    }
    void trueLengthCountsWhateverTheWallClockDoes() {
        QFETCH(QTime, start);
        QFETCH(QTime, wallEnd);
        QFETCH(int, passed);
        QFETCH(QString, line);
        RecorderFixture m;
        m.names = {QStringLiteral("ppp0")};
        m.start();
        m.setTime(12, start.hour(), start.minute(), start.second());
        m.callState(1, LINECALLSTATE_CONNECTED);
        // Sets the wall clock and the time passed independently; setTime cannot make the two
        // differ.
        m.stepWallClock(platform::encodeDate(1998, 9, 12) +
                            platform::encodeTime(wallEnd.hour(), wallEnd.minute(), wallEnd.second()),
                        passed);
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(total(m), passed);
        QCOMPARE(hiveTotal(), passed);
        QCOMPARE(lines(m), QStringList{line});
    }

    // Starts and ends between whole seconds: 06:12:18.6 to 06:13:23.1 is written with 00:01:05,
    // the printed end minus the printed start, and adds those 65 seconds; it used to say 00:01:04.
    void durationIsThePrintedEndMinusThePrintedStart_data() {
        QTest::addColumn<int>("startMs");
        QTest::addColumn<int>("lengthMs");
        QTest::addColumn<QString>("line");
        QTest::newRow("64.5 s across 65 second boundaries")
            << 600 << 64500 << "12/09/1998 06:12:18  12/09/1998 06:13:23  00:01:05  ppp0";
        // From 18.1 to 18.4 seconds: both print as 18, so the connection has a line but adds
        // nothing.
        QTest::newRow("0.3 s across none") << 100 << 300 << "12/09/1998 06:12:18  12/09/1998 06:12:18  00:00:00  ppp0";
        // From 18.9 to 19.2 seconds: the same 0.3 seconds print as 18 and 19, and so count as one.
        QTest::newRow("0.3 s across one") << 900 << 300 << "12/09/1998 06:12:18  12/09/1998 06:12:19  00:00:01  ppp0";
    }
    void durationIsThePrintedEndMinusThePrintedStart() {
        QFETCH(int, startMs);
        QFETCH(int, lengthMs);
        QFETCH(QString, line);
        RecorderFixture m;
        m.names = {QStringLiteral("ppp0")};
        m.start();
        const std::int32_t before = total(m);
        m.setTime(12, 6, 12, 18);
        // The clock is first set to a whole second and then moved by milliseconds, since setTime
        // takes no fraction.
        m.clock().advance(startMs);
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.clock().advance(lengthMs);
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(lines(m), QStringList{line});
        QCOMPARE(total(m) - before, lineSeconds(line));
    }

    // 25 h 10 min: the line says 25:10:00, the total grows by 90600, and the tree reads it back.
    void connectionOfMoreThanADayIsWrittenAndReadBackWhole() {
        RecorderFixture m;
        m.names = {QStringLiteral("ppp0")};
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(13, 15, 13, 27);
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(RecorderFixture::log(), QByteArray("12/09/1998 14:03:27  13/09/1998 15:13:27  25:10:00  ppp0\r\n"));
        QCOMPARE(total(m), 90600);
        // A new store reads the file again, so the check rests on what is on disk and not on the
        // recorder's own list.
        history::HistoryStore reread;
        QVERIFY(reread.load());
        const history::HistoryTree& tree = reread.tree(platform::formatSettings(), 1998);
        QCOMPARE(tree.error, QString());
        // The connection ends on the day after it starts, but it is a single entry in a single
        // month.
        QCOMPARE(tree.months.size(), 1);
        QCOMPARE(tree.months.first().seconds, 90600);
    }

    // Fifty connections of random lengths under a second: what they add is what their lines say.
    void shortConnectionsAddWhatTheirLinesSay() {
        RecorderFixture m;
        m.start();
        // A fixed seed gives the same lengths on every run, so a failure can be repeated.
        QRandomGenerator random(18);
        std::int64_t written = 0;
        std::int64_t printed = 0; // the printed ends minus the printed starts
        // The clock counts in days, as a floating-point number. Rounding to milliseconds before
        // cutting to whole seconds matters: a value a hair under 14:03:27 would otherwise fall to
        // second 26.
        const auto second = [&m] { return std::llround(m.clock().now() * platform::MSecsPerDay) / 1000; };
        for (int i = 0; i < 50; ++i) {
            m.clock().advance(random.bounded(1, 5000));
            m.callState(1, LINECALLSTATE_CONNECTED);
            // Taking away the start's second and adding the end's gives the printed length. A
            // connection from 18.9 to 19.2 adds 19 - 18 = 1.
            printed -= second();
            m.clock().advance(random.bounded(1, 1000));
            m.callState(1, LINECALLSTATE_IDLE);
            printed += second();
        }
        QCOMPARE(lines(m).size(), 50);
        for (const QString& line : lines(m))
            written += lineSeconds(line);
        // Had all fifty lines said zero, the comparisons below would pass without showing
        // anything.
        QVERIFY(written > 0);
        QCOMPARE(written, printed);
        QCOMPARE(total(m), written);
        QCOMPARE(hiveTotal(), written);
    }

    // If the line and the total each read the clock for the end, they would differ by at least a
    // second here. The length itself is left open; what matters is that all three places have the
    // same one.
    void lineAndTotalShareOneClockReading() {
        RecorderFixture m;
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(12, 15, 0, 0);
        // Every reading of the clock finds a second gone by, as a slow save between two would.
        m.clock().advanceAtEveryReading(platform::encodeTime(0, 0, 1));
        m.callState(1, LINECALLSTATE_IDLE);
        // The clock is held still again before anything else reads it.
        m.clock().advanceAtEveryReading(0);
        QCOMPARE(lines(m).size(), 1);
        const qint64 seconds = lineSeconds(lines(m).first());
        QCOMPARE(total(m), seconds);
        QCOMPARE(hiveTotal(), seconds);
    }

    // With AllRas at 0 the caption still follows the call, but nothing is timed: the start stays
    // zero, the total keeps its 50, and no history file is made.
    void allRasOffChangesNothing() {
        RecorderFixture m;
        // The settings file is written before the recorder has started, so its directory may not
        // exist yet.
        QDir().mkpath(m.env.settingsDir());
        TestEnv::write(m.iniPath(), "[Connections]\nAllRas=0\n");
        setHiveTotal(QStringLiteral("50"));
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(m.status(), QStringLiteral("Logging: "));
        QCOMPARE(m.recorder->accounting().connectStart(), 0.0);
        m.setTime(12, 15, 0, 0);
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        QCOMPARE(total(m), 50);
        QCOMPARE(hiveTotal(), 50);
        QVERIFY(!QFile::exists(QStringLiteral("Monitor.log")));
    }

    // The same call reported connected again is the same connection: no time is dropped.
    void secondConnectedReportKeepsTheTiming() {
        RecorderFixture m;
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(12, 14, 30, 0);
        m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(m.recorder->accounting().connectStart(),
                 platform::encodeDate(1998, 9, 12) + platform::encodeTime(14, 3, 27));
        m.setTime(12, 14, 31, 0);
        m.callState(1, LINECALLSTATE_IDLE);
        // 14:03:27 to 14:31:00 is 27 x 60 + 33 = 1653 seconds. Timing anew from the second report
        // would leave 60.
        QCOMPARE(total(m), 1653);
        // With no connection name the line still has the two spaces that come before one.
        QCOMPARE(lines(m), QStringList{"12/09/1998 14:03:27  12/09/1998 14:31:00  00:27:33  "});
    }

    void totalEditedWhileIdleIsTheBaseOfTheNextConnection() {
        RecorderFixture m;
        m.start();
        connection(m, 12, 14, 4, 27);
        QCOMPARE(hiveTotal(), 60);
        // A hand edit of the hive, in hexadecimal as the reader allows.
        QByteArray hive = TestEnv::read(m.hivePath());
        // Makes sure the text to replace is there; otherwise the edit would silently change
        // nothing.
        QVERIFY(hive.contains("\"60\""));
        TestEnv::write(m.hivePath(), hive.replace("\"60\"", "\"0x100\""));
        m.setTime(12, 20, 0, 0);
        connection(m, 12, 20, 0, 10);
        // 0x100 is 256, and 256 + 10 = 266. A recorder that went on from its own total would reach
        // 70, and its save would undo the edit.
        QCOMPARE(total(m), 266);
        QCOMPARE(hiveTotal(), 266);
    }

    void connectionNamesRunTogether_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("joined");
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("Office and Home") << QStringList{"Office", "Home"} << "OfficeHome";
        QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << "abcd";
        // Names are joined without a separator, and those after the fourth are dropped.
        QTest::newRow("six give four") << QStringList{"a", "b", "c", "d", "e", "f"} << "abcd";
    }
    void connectionNamesRunTogether() {
        QFETCH(QStringList, names);
        QFETCH(QString, joined);
        RecorderFixture m;
        m.names = names;
        m.start();
        QCOMPARE(m.recorder->GetConnections(), joined);
        connection(m, 12, 15, 0, 0);
        // value(0) gives an empty string when there is no line, so a missing line fails the check
        // instead of stopping the program.
        QVERIFY(lines(m).value(0).endsWith(QStringLiteral("  ") + joined));
    }

    // Starting with no hive gives a total of zero and leaves a hive file with the main key in it,
    // but no Identification key below it.
    void firstLoadCreatesTheKeyWithoutTheSubkey() {
        RecorderFixture m;
        m.start();
        QCOMPARE(total(m), 0);
        platform::Registry registry;
        QVERIFY(registry.keyExists(QStringLiteral("\\Tavq001")));
        QVERIFY(!registry.keyExists(QStringLiteral("\\Tavq001\\Identification")));
        QVERIFY(QFile::exists(m.hivePath()));
    }

    void totalOfAnotherTypeOrTextReadsAsZero_data() {
        QTest::addColumn<QByteArray>("value");
        // 0x64 is 100, so a reader that took the number whatever its type would give 100 here
        // instead of 0.
        QTest::newRow("dword") << QByteArray("dword:00000064");
        QTest::newRow("not a number") << QByteArray("\"lots\"");
    }
    void totalOfAnotherTypeOrTextReadsAsZero() {
        QFETCH(QByteArray, value);
        RecorderFixture m;
        // A valid total is written first and then swapped for the row's value in the file's text,
        // so the hive is well formed apart from that value.
        setHiveTotal(QStringLiteral("12345"));
        QByteArray hive = TestEnv::read(m.hivePath());
        TestEnv::write(m.hivePath(), hive.replace("\"12345\"", value));
        m.start();
        QCOMPARE(total(m), 0);
    }

    // The end while timed (Exit, the close box, a signal): the connection ends then, line and
    // total, and its call is left to the line, not let go.
    void stopWhileConnectedRecordsTheConnection() {
        RecorderFixture m;
        setHiveTotal(QStringLiteral("10"));
        m.names = {QStringLiteral("ppp0")};
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(12, 14, 3, 35);
        QVERIFY(m.stop().isEmpty());
        // 14:03:27 to 14:03:35 is 8 seconds, on top of the 10 already in the hive.
        QCOMPARE(hiveTotal(), 18);
        QCOMPARE(RecorderFixture::log(), QByteArray("12/09/1998 14:03:27  12/09/1998 14:03:35  00:00:08  ppp0\r\n"));
        QVERIFY(!m.line->log().contains(QStringLiteral("lineDeallocateCall 1")));
        // Once the connection is in the history and the total, no journal of it may remain in the
        // settings directory.
        const QStringList journals = QDir(m.env.settingsDir()).entryList({QStringLiteral("*.journal")});
        QVERIFY2(journals.isEmpty(), qPrintable(journals.join(' ')));
    }

    // Faults: the problem is said and nothing counted is lost.

    void failedReloadAtTheStartStillTimesTheConnection() {
        RecorderFixture m;
        m.start();
        QDir().mkpath(QStringLiteral("Monitor.log")); // exists but cannot be read
        m.names = {QStringLiteral("ppp0")};
        m.callState(1, LINECALLSTATE_CONNECTED);
        const QStringList said = m.takeProblems();
        // The failed read is reported once, and the connection is timed under its name all the
        // same.
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("Monitor.log")), qPrintable(said.first()));
        QCOMPARE(m.status(), QStringLiteral("Logging: "));
        QCOMPARE(m.recorder->accounting().connectionName(), QStringLiteral("ppp0"));
        // The directory has to go before the call ends, as it stands where the history file is to
        // be written.
        QDir().rmdir(QStringLiteral("Monitor.log"));
        m.setTime(12, 14, 4, 27);
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(RecorderFixture::log(), QByteArray("12/09/1998 14:03:27  12/09/1998 14:04:27  00:01:00  ppp0\r\n"));
        QCOMPARE(total(m), 60);
    }

    void unsavedHistoryLineIsKeptUntilTheNextSave() {
        RecorderFixture m;
        m.start();
        connection(m, 12, 14, 4, 27);
        const QByteArray first = RecorderFixture::log();
        {
            // Room for the hive and the old history, not for the history with a long new line.
            const qint64 room = qMax(QFileInfo(m.hivePath()).size(), qint64(first.size())) + 10;
            // 400 characters go far beyond the 10 spare bytes, so saving the history fails. The
            // hive still fits: its total goes from "60" to "90", which is no longer than before.
            m.names = {QString(400, QLatin1Char('x'))};
            // The limit holds until the end of this block, so the later connection can save again.
            FileSizeLimit full{rlim_t(room)};
            m.setTime(12, 15, 0, 0);
            connection(m, 12, 15, 0, 30);
        }
        const QStringList said = m.takeProblems();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(m.env.workDir() + QStringLiteral("/Monitor.log\"")), qPrintable(said.first()));
        QCOMPARE(RecorderFixture::log(), first); // the old file is whole
        // 60 + 30 = 90: the total is saved even though the line was not.
        QCOMPARE(total(m), 90);                  // the connection still counts
        QCOMPARE(hiveTotal(), 90);
        QCOMPARE(lines(m).size(), 2);

        // The next connection's reload reads the old file: the unsaved line stays.
        m.setTime(12, 16, 0, 0);
        // A connection's start reads the history file again. That file has one line, so the second
        // must be kept from memory.
        m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(lines(m).size(), 2);
        m.setTime(12, 16, 0, 5);
        m.callState(1, LINECALLSTATE_IDLE);
        const QStringList written =
            QString::fromUtf8(RecorderFixture::log()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // One save writes both the line left over and the new one, in the order the connections
        // were made.
        QCOMPARE(written.size(), 3);
        QVERIFY(written.at(1).contains(QStringLiteral("00:00:30")));
        QVERIFY(written.at(2).contains(QStringLiteral("00:00:05")));
    }

    void unsavedTotalIsNotReplacedByTheNextRead() {
        RecorderFixture m;
        setHiveTotal(QStringLiteral("100"));
        m.start();
        {
            // The hive can be read but no longer replaced; the short history file still fits.
            FileSizeLimit full{rlim_t(QFileInfo(m.hivePath()).size() - 1)};
            connection(m, 12, 14, 4, 27);
        }
        const QStringList said = m.takeProblems();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("registry.txt")), qPrintable(said.first()));
        // Memory and disk now differ: 100 + 60 counted, with the old 100 still in the hive.
        QCOMPARE(total(m), 160);
        QCOMPARE(hiveTotal(), 100);
        QVERIFY(RecorderFixture::log().contains("00:01:00")); // the line is written all the same

        m.setTime(12, 15, 0, 0);
        // The hive's total is normally read again for a new connection, which is how a hand edit
        // is taken up. A total that is still unsaved has to win over it, or the 60 seconds would
        // be lost.
        m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(total(m), 160); // not the 100 still in the hive
        m.setTime(12, 15, 0, 10);
        m.callState(1, LINECALLSTATE_IDLE);
        // With the limit gone, this save brings the hive up to date in one step: 160 + 10 = 170.
        QCOMPARE(hiveTotal(), 170);
        QVERIFY(m.takeProblems().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRecorderAccounting)
#include "tst_RecorderAccounting.moc"
