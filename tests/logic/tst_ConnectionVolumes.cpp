// SPDX-License-Identifier: GPL-3.0-or-later
// What the accounting does with the volume a connection carried: its usage line beside the
// history line, written once the history is saved, cleared with it, rescued with it.
#include "logic/connection/ConnectionAccounting.h"
#include "logic/usage/UsageFile.h"
#include "platform/Errors.h"
#include "platform/storage/Paths.h"
#include "support/MemoryTotal.h"
#include "support/ProcessReads.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestClock.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Members are built in the order they stand and destroyed in reverse. The accounting therefore
// gets a history, a total and a clock that already exist, and the environment outlives them all.
// Keep that order when adding members.
struct Rig {
    TestEnv env;
    MemoryTotal total;
    TestClock clock{platform::encodeDate(2026, 12, 21) + platform::encodeTime(7, 0, 0), 1'000'000};
    history::HistoryStore history;
    connection::ConnectionAccounting accounting{history, total, clock};
    QStringList errors;
    Rig() {
        // The sink holds this Rig's address, so a Rig must stay where it was built; the tests keep
        // it as a local and never copy it.
        accounting.setErrorSink([this](const QString& message) { errors << message; });
    }
    // Runs one whole connection. The clock moves on by 65'000 between start and end, so a second
    // call in the same test begins where the first one ended. An empty volume stands for a
    // connection with no count.
    std::optional<connection::ConnectionRecord> connection(std::optional<usage::Volume> volume) {
        accounting.start(QStringLiteral("ppp0"));
        clock.advance(65'000);
        return accounting.end(volume);
    }
};

// Builds the expected line from the key of the history line, two spaces, the counts and CRLF:
// counts of "10  1" give the key followed by "  10  1". toByteArray() takes its copy while the
// temporary UTF-8 bytes still exist, as they last until the end of the full expression.
QByteArray usageLine(const QString& historyLine, const char* counts) {
    return usage::lineKey(historyLine.toUtf8()).toByteArray() + "  " + counts + "\r\n";
}

} // namespace

class tst_ConnectionVolumes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Dates and times are written into the lines, so the format is fixed here once instead of
        // following the machine's locale.
        platform::setFormatSettings(platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB"))));
    }

    void aConnectionsVolumeIsWrittenBesideItsHistoryLine() {
        Rig r;
        // The two counts differ, so a swap of them would show both in the record and in the file.
        const auto record = r.connection(usage::Volume{1'240'000'000, 86'300'000});
        QVERIFY(record);
        QCOMPARE(record->volume, std::optional(usage::Volume{1'240'000'000, 86'300'000}));
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), record->line.toUtf8() + "\r\n");
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageLine(record->line, "1240000000  86300000"));
        QVERIFY(r.errors.isEmpty());
    }

    // Years of connections cost a connection's end nothing: both lines go at the ends of their
    // files, and neither file is read for it.
    void aConnectionsEndReadsNeitherFile() {
        Rig r;
        QByteArray history, usage;
        // The minutes repeat every 60 lines, but the number after ppp keeps each line distinct: n
        // = 61 gives 10:01:00 and ppp61. A history line takes at least 58 bytes, so the file
        // passes a megabyte, far above the 64 KiB allowed below.
        for (int n = 0; n < 20000; ++n) {
            const QString line = QStringLiteral("01/11/2026 10:%1:00  01/11/2026 11:%1:00  01:00:00  ppp%2")
                                     .arg(n % 60, 2, 10, QLatin1Char('0'))
                                     .arg(n);
            history += line.toUtf8() + "\r\n";
            usage += usageLine(line, "1000  2000");
        }
        TestEnv::write(QStringLiteral("Monitor.log"), history);
        TestEnv::write(QStringLiteral("Monitor.usage"), usage);
        r.history.load(); // as the program's start does
        // Taken after load(), whose reading is not part of a connection's end.
        const qint64 before = bytesRead(QCoreApplication::applicationPid());
        const auto record = r.connection(usage::Volume{5, 6});
        // Taken before the comparisons, which read both files whole and would spoil the figure.
        const qint64 read = bytesRead(QCoreApplication::applicationPid()) - before;
        QVERIFY(record);
        QVERIFY2(read < 64 * 1024, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), history + record->line.toUtf8() + "\r\n");
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usage + usageLine(record->line, "5  6"));
        QVERIFY(r.errors.isEmpty());
    }

    void aConnectionTheLineDidNotCountHasNoUsageLine() {
        Rig r;
        const auto record = r.connection(std::nullopt);
        // The connection itself still counts: a record comes back and its history line is written,
        // only without a volume.
        QVERIFY(record && !record->volume);
        QVERIFY(QFile::exists(QStringLiteral("Monitor.log")));
        QVERIFY(!QFile::exists(QStringLiteral("Monitor.usage")));
    }

    void aUsageLineWaitsWhileTheHistoryCannotBeSaved() {
        Rig r;
        // Declared outside the block because its line is needed again once the folder can be
        // written to.
        std::optional<connection::ConnectionRecord> first;
        {
            ReadOnlyFolder readOnly(r.env.workDir());
            QVERIFY(readOnly.ok());
            first = r.connection(usage::Volume{10, 1});
        }
        QCOMPARE(r.errors.size(), 1); // the history's: the usage was not even tried
        QVERIFY(!QFile::exists(QStringLiteral("Monitor.usage")));
        QCOMPARE(r.accounting.usage().unsavedLines().size(), 1);
        const auto second = r.connection(usage::Volume{20, 2});
        // The second connection's save also writes the line that waited, and the older one goes
        // first.
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")),
                 usageLine(first->line, "10  1") + usageLine(second->line, "20  2"));
        QVERIFY(r.accounting.usage().unsavedLines().isEmpty());
    }

    void clearEmptiesBothFiles() {
        Rig r;
        r.connection(usage::Volume{10, 1});
        r.accounting.clearHistory();
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), QByteArray());
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), QByteArray());
    }

    void aClearThatFailsLeavesTheUsageAsItIs() {
        Rig r;
        const auto record = r.connection(usage::Volume{10, 1});
        {
            ReadOnlyFolder readOnly(r.env.workDir());
            QVERIFY(readOnly.ok());
            // The failure reaches the caller as an exception, and the usage lines must still be
            // there afterwards, as the history they belong to was not cleared.
            QVERIFY_THROWS_EXCEPTION(platform::FileCreateError, r.accounting.clearHistory());
        }
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), usageLine(record->line, "10  1"));
    }

    void whatNoSaveCouldWriteIsRescuedWithTheHistory() {
        Rig r;
        QStringList problems;
        std::optional<connection::ConnectionRecord> record;
        {
            ReadOnlyFolder readOnly(r.env.workDir());
            QVERIFY(readOnly.ok());
            record = r.connection(usage::Volume{10, 1});
            // Called while the folder is still read-only, so the usual files fail again and the
            // lines have to go to the rescue file, which must lie where writing still works.
            problems = r.accounting.saveWhatIsLeft();
        }
        const QString said = problems.join(QLatin1Char(' '));
        QVERIFY2(said.contains(usage::usageRescueFilePath()), qPrintable(said));
        QCOMPARE(TestEnv::read(usage::usageRescueFilePath()), usageLine(record->line, "10  1"));
        // Rescued lines no longer count as unsaved.
        QVERIFY(r.accounting.usage().unsavedLines().isEmpty());
    }

    void aUsageLineThatAloneCouldNotBeSavedIsRescued() {
        Rig r;
        // A folder with the usage file's name makes only that file impossible to write, while the
        // history beside it is saved as usual.
        QDir().mkpath(QStringLiteral("Monitor.usage"));
        const auto record = r.connection(usage::Volume{10, 1});
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.log")), record->line.toUtf8() + "\r\n");
        QVERIFY(!r.errors.isEmpty());
        const QStringList problems = r.accounting.saveWhatIsLeft();
        QVERIFY2(problems.join(QLatin1Char(' ')).contains(usage::usageRescueFilePath()),
                 qPrintable(problems.join('|')));
        // The history had nothing left to save, so it gets no rescue file of its own.
        QVERIFY(!QFile::exists(platform::paths::settingsFile(QStringLiteral("Monitor.log.unsaved"))));
        QCOMPARE(TestEnv::read(usage::usageRescueFilePath()), usageLine(record->line, "10  1"));
    }
};

QTEST_GUILESS_MAIN(tst_ConnectionVolumes)
#include "tst_ConnectionVolumes.moc"
