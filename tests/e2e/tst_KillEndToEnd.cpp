// SPDX-License-Identifier: GPL-3.0-or-later
// The real program killed at a random moment just after a link's end, while it saves the total
// and the history: whatever the moment, after the next start both files load, no earlier line is
// lost, no usage line is lost, the total grew by exactly the lines' durations, and no temporary
// file or journal outlives that start.
#include "logic/history/HistoryFile.h"
#include "platform/storage/Registry.h"
#include "support/ProcessReads.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

// Names in the folders that are not the program's files: what a save may leave behind.
QStringList strayFiles(const TestEnv& env) {
    QStringList stray;
    // The instance lock stays after a kill; the next start takes it over. The note of the history
    // last used is kept on purpose.
    const QStringList known{"Monitor.log",  "Monitor.usage", "Monitor.ini",
                            "registry.txt", "instance.lock", "history.path"};
    for (const QString& dir : {env.workDir(), env.settingsDir()}) {
        for (const QString& name : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!known.contains(name))
                stray << dir + QLatin1Char('/') + name;
        }
    }
    return stray;
}

qint64 hiveTotal(bool* ok) {
    platform::Registry registry;
    *ok = registry.openKey(QStringLiteral("\\Tavq001\\Identification"), false);
    return *ok ? registry.readString(QStringLiteral("Total")).toLongLong(ok) : 0;
}

} // namespace

class TestKillEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Years of connections make a whole save long enough to be killed in its middle; a short
    // history is added to in a moment, so its kills fall around the journal, the total and the
    // append.
    void killedWhileSavingLosesNothing_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("kills");
        // 200 kills in all; ctest gives the function more time than QtTest's default watchdog.
        for (int part = 1; part <= 2; ++part)
            QTest::addRow("years of connections, part %d", part) << 300000 << 30;
        for (int part = 1; part <= 4; ++part)
            QTest::addRow("a short history, part %d", part) << 10 << 35;
    }
    void killedWhileSavingLosesNothing() {
        QFETCH(int, lines);
        QFETCH(int, kills);
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            QSKIP(qPrintable(why));

        TestEnv env;
        QByteArray log;
        for (int i = 0; i < lines; ++i)
            log += QByteArrayLiteral("12/09/1998 14:03:27  12/09/1998 15:10:00  01:06:33  Office ") +
                   QByteArray::number(i) + "\r\n";
        TestEnv::write(QStringLiteral("Monitor.log"), log);
        {
            platform::Registry registry;
            QVERIFY(registry.openKey(QStringLiteral("Tavq001\\Identification"), true));
            registry.writeString(QStringLiteral("Total"), QStringLiteral("1000"));
        }
        const QByteArray before = log;
        // The volumes of two of the earlier connections: no kill may cost them.
        const QByteArray usageBefore = "12/09/1998 14:03:27  12/09/1998 15:10:00  1000  2000\r\n"
                                       "12/09/1998 14:03:27  12/09/1998 15:10:00  3000  4000\r\n";
        TestEnv::write(QStringLiteral("Monitor.usage"), usageBefore);
        QStringList leftByTheLastKill;

        for (int round = 1; round <= kills + 1; ++round) {
            QProcess program;
            QVERIFY(env.startProgram(program, env.programEnvironment(), QProcess::ForwardedChannels));
            const qint64 pid = program.processId();
            // Started: the history's beginning has been read (its first line is the start's hint,
            // and no more of it is read) and the line is being watched.
            QVERIFY2(readAndSettled(pid, std::min<qint64>(log.size(), 64 * 1024), 30000),
                     qPrintable(QStringLiteral("round %1: no start").arg(round)));
            // The journal goes last, once what it held is recorded: wait for that, not for a pause
            // in the reads, since the recovery reads the history before the start does.
            for (const QString& path : leftByTheLastKill)
                QVERIFY2(waitFor([&] { return !QFile::exists(path); }, 10000),
                         qPrintable(QStringLiteral("%1 outlived a start").arg(path)));

            // After every start, whatever the last kill interrupted: the earlier lines are there,
            // every new line is whole, and the total grew by exactly their durations.
            const QString started = QStringLiteral("round %1, after the start").arg(round);
            log = TestEnv::read(QStringLiteral("Monitor.log"));
            QVERIFY2(log.startsWith(before), qPrintable(started + QStringLiteral(": an earlier line was lost")));
            QVERIFY2(log.endsWith("\r\n"), qPrintable(started + QStringLiteral(": a line is cut short")));
            qint64 added = 0;
            const QStringList lines = history::decodeLines(log.mid(before.size()));
            QVERIFY2(lines.size() < round, qPrintable(started));
            for (const QString& line : lines) {
                const history::HistoryFields fields = history::splitHistoryLine(line);
                QCOMPARE(fields.connection, QStringLiteral("ppp0"));
                const QStringList hms = fields.duration.split(QLatin1Char(':'));
                QCOMPARE(hms.size(), 3);
                added += hms.at(0).toInt() * 3600 + hms.at(1).toInt() * 60 + hms.at(2).toInt();
            }
            // Every usage line stays, and the new connections' come after them, one a line at most.
            const QByteArray usage = TestEnv::read(QStringLiteral("Monitor.usage"));
            QVERIFY2(usage.startsWith(usageBefore),
                     qPrintable(started + QStringLiteral(": a usage line was lost: ") + QString::fromUtf8(usage)));
            QVERIFY2(usage.count("\r\n") <= 2 + lines.size(), qPrintable(started));
            bool ok = false;
            const qint64 total = hiveTotal(&ok);
            QVERIFY2(ok, qPrintable(started + QStringLiteral(": the total does not load")));
            QVERIFY2(total == 1000 + added,
                     qPrintable(started + QStringLiteral(": total %1, lines %2 seconds").arg(total).arg(added)));
            if (round == kills + 1) {
                program.terminate();
                QVERIFY(program.waitForFinished(15000));
                break;
            }

            const qint64 beforeConnect = bytesRead(pid);
            TunLink ppp0("ppp0");
            QVERIFY2(ppp0.create(&why), qPrintable(why));
            QVERIFY2(ppp0.setUp(&why), qPrintable(why));
            // The connection's start reads the total (the history only when it changed on disk).
            QVERIFY2(readAndSettled(pid, beforeConnect + 1, 30000),
                     qPrintable(QStringLiteral("round %1: no connection").arg(round)));
            QTest::qWait(1100);
            const int delayUs = int(QRandomGenerator::global()->bounded(50000));
            // Closing the device takes the kernel tens of milliseconds, and the link's end is told
            // at its start: the moment is counted from there, in a thread of its own.
            std::thread end([&ppp0] { ppp0.closeCarrier(); });
            ::usleep(useconds_t(delayUs));
            ::kill(pid_t(pid), SIGKILL);
            end.join();
            QVERIFY(program.waitForFinished(10000));
            // What the kill may have left in the instant between naming a save and renaming it,
            // and its connection journal, the next start removes.
            leftByTheLastKill = strayFiles(env);
        }
        QCOMPARE(strayFiles(env), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestKillEndToEnd)
#include "tst_KillEndToEnd.moc"
