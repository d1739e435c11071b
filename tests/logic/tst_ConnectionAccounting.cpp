// SPDX-License-Identifier: GPL-3.0-or-later
// The accounting without a window: what a connection writes and adds, and what a failed step
// keeps for later.
#include "logic/connection/ConnectionAccounting.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/RescueFile.h"
#include "platform/Errors.h"
#include "support/MemoryTotal.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestClock.h"
#include "support/TestEnv.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Runs the accounting on a total and a clock held in memory, with a real history store beneath it.
// Members are built in the order they are declared, and the accounting takes references to the
// three before it, so it has to stay after them. The error sink holds this object's address, so a
// Rig must not be copied or moved.
struct Rig {
    TestEnv env;
    MemoryTotal total;
    TestClock clock{platform::encodeDate(1998, 9, 12) + platform::encodeTime(14, 30, 0), 5'000'000};
    history::HistoryStore history;
    connection::ConnectionAccounting accounting{history, total, clock};
    QStringList errors;
    Rig() {
        accounting.setErrorSink([this](const QString& message) { errors << message; });
    }
};

} // namespace

// A connection is played by start(), a step of the test clock and end(); what the accounting
// reports is then compared with the stored total and with the files on disk.
class TestConnectionAccounting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The expected lines spell dates as day/month/year. Without a fixed locale their text
        // would follow the machine's settings.
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB"))));
    }

    void aConnectionWritesItsLineAndAddsItsSeconds() {
        Rig r;
        r.total.stored = 100;
        TestEnv::write(QStringLiteral("Monitor.log"), "12/09/1998 10:00:00  12/09/1998 10:00:01  00:00:01  \r\n");
        QSignalSpy started(&r.accounting, &connection::ConnectionAccounting::connectionStarted);
        QSignalSpy ended(&r.accounting, &connection::ConnectionAccounting::connectionEnded);

        QVERIFY(r.accounting.start(QStringLiteral("Office")));
        QVERIFY(r.accounting.running());
        QCOMPARE(r.accounting.totalSeconds(), 100);
        // The log was written after the store was built, so the line counted here has been read
        // since then.
        QCOMPARE(r.history.lines().size(), 1);
        QCOMPARE(started.size(), 1);
        r.clock.advance(61'400);
        // Part seconds are dropped: 61,400 ms count as 61 s, and 14:30:00 plus 61 s is the
        // 14:31:01 in the line below.
        QCOMPARE(r.accounting.elapsedSeconds(), 61);

        const auto record = r.accounting.end();
        QVERIFY(record);
        QCOMPARE(record->seconds, 61);
        QCOMPARE(record->line, QStringLiteral("12/09/1998 14:30:00  12/09/1998 14:31:01  00:01:01  Office"));
        QCOMPARE(r.accounting.totalSeconds(), 161);
        QCOMPARE(r.total.stored, 161);
        QVERIFY(!r.accounting.running());
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.at(0).at(0).value<connection::ConnectionRecord>().line, record->line);
        // The new line goes behind the old one, which keeps its bytes, and both end in CR LF.
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")),
                 QByteArray("12/09/1998 10:00:00  12/09/1998 10:00:01  00:00:01  \r\n") + record->line.toUtf8() +
                     "\r\n");
        QVERIFY(r.errors.isEmpty());
    }

    void timingOffTimesNothing() {
        Rig r;
        r.accounting.setEnabled(false);
        QVERIFY(!r.accounting.start(QStringLiteral("x")));
        r.clock.advance(5000);
        QVERIFY(!r.accounting.end());
        // With timing off, end() has no connection to record, so neither the total nor the history
        // is written.
        QCOMPARE(r.total.saves, 0);
        QVERIFY(!QFile::exists(QStringLiteral("Monitor.log")));
    }

    void aTotalThatCannotBeSavedIsKeptAndTheLineIsStillWritten() {
        Rig r;
        r.total.stored = 10;
        r.total.failSaves = true;
        r.accounting.start(QString());
        r.clock.advance(30'000);
        r.accounting.end();
        QCOMPARE(r.errors.size(), 1);
        QVERIFY(r.errors.first().contains(QStringLiteral("the hive cannot be written")));
        // The seconds are added although the save failed: 10 stored and 30 timed make 40, held
        // here until a save succeeds.
        QCOMPARE(r.accounting.unsavedTotal(), std::optional<std::int32_t>(40));
        QCOMPARE(r.history.lines().size(), 1);
        QVERIFY(QFile::exists(QStringLiteral("Monitor.log")));
        // The next connection starts from the total that could not be saved, not the hive's.
        r.accounting.start(QString());
        QCOMPARE(r.accounting.totalSeconds(), 40);
        r.total.failSaves = false;
        r.clock.advance(2000);
        r.accounting.end();
        // 40 kept and 2 more make 42. Starting from the stored 10 would give 12 and lose the first
        // connection's 30 seconds.
        QCOMPARE(r.total.stored, 42);
        QVERIFY(!r.accounting.unsavedTotal());
    }

    void linesThatCannotBeSavedGoToTheRescueFileAtTheEnd() {
        Rig r;
        r.total.failSaves = true;
        {
            ReadOnlyFolder readOnly(r.env.workDir());
            QVERIFY(readOnly.ok());
            r.accounting.start(QStringLiteral("a"));
            r.clock.advance(3000);
            r.accounting.end();
            QCOMPARE(r.history.unsavedLines().size(), 1);
            // Called while the folder is still read-only, so the line cannot reach the history and
            // has to go to the rescue file. The total goes with it, because its saves fail too.
            const QStringList problems = r.accounting.saveWhatIsLeft();
            QVERIFY2(problems.join(QLatin1Char(' ')).contains(history::rescueFilePath()),
                     qPrintable(problems.join('|')));
        }
        // What the rescue file has taken no longer counts as unsaved.
        QVERIFY(r.history.unsavedLines().isEmpty());
        QVERIFY(!r.accounting.unsavedTotal());
        const QByteArray rescue = TestEnv::read(history::rescueFilePath());
        QVERIFY(rescue.contains("00:00:03  a\r\n"));
        QVERIFY(rescue.contains("Total = 3 seconds"));
    }

    void theTotalSetByHandIsSavedAndAnnounced() {
        Rig r;
        QSignalSpy changed(&r.accounting, &connection::ConnectionAccounting::totalChanged);
        r.accounting.resetTotal(3723);
        QCOMPARE(r.total.stored, 3723);
        QCOMPARE(changed.size(), 1);
        r.accounting.setTotalSeconds(3723);
        QCOMPARE(changed.size(), 1); // no change, no signal
    }

    void aTotalNearTheLimitWraps() {
        Rig r;
        r.total.stored = std::numeric_limits<std::int32_t>::max();
        r.accounting.start(QString());
        r.clock.advance(2000);
        r.accounting.end();
        // The maximum plus 2 is 2,147,483,649, which 32 bits cannot hold as a signed number.
        // Wrapped, it is -2,147,483,647, the minimum plus 1.
        QCOMPARE(r.accounting.totalSeconds(), std::numeric_limits<std::int32_t>::min() + 1);
    }
};

QTEST_GUILESS_MAIN(TestConnectionAccounting)
#include "tst_ConnectionAccounting.moc"
