// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a private network namespace, with tun links for the modem (ppp*) and a
// mobile stick (wwan*): no connection that was up is missing from "Monitor.log" after an exit, a
// signal, a kill or overlapping links, and the total grows by exactly the lines' durations.
#include "logic/connection/ConnectionJournal.h"
#include "logic/history/HistoryFile.h"
#include "platform/Clock.h"
#include "platform/storage/ProcessIdentity.h"
#include "platform/storage/Registry.h"
#include "support/AsOtherUser.h"
#include "support/Recorded.h"
#include "support/RunningProgram.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

// The seconds of the day of a date-time field ("21/12/2026 07:40:37"); 0 for a date alone.
int timeOfDay(const QString& field) {
    static const QRegularExpression time(QStringLiteral("(\\d+):(\\d\\d):(\\d\\d)"));
    const QRegularExpressionMatch m = time.match(field);
    return m.hasMatch() ? m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt() : 0;
}

struct Line {
    QString name;
    int seconds;
    int printed; // the printed end minus the printed start
};

QList<Line> historyLines(const TestEnv& env) {
    QList<Line> lines;
    for (const history::HistoryFields& f : recorded::historyLines(env)) {
        int printed = timeOfDay(f.end) - timeOfDay(f.start);
        if (printed < 0)
            printed += 86400; // past midnight
        lines.append({f.connection, recorded::seconds(f.duration), printed});
    }
    return lines;
}

using recorded::journals;

// A link that connects when made and ends when closed.
std::unique_ptr<TunLink> connectLink(const QByteArray& name, QString* why) {
    return TunLink::connected(name, why);
}

} // namespace

class TestNothingLost : public QObject {
    Q_OBJECT

    QString m_skip;

private Q_SLOTS:
    void initTestCase() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            m_skip = why;
    }

    // The program ends while a connection is timed: one line, the total grown by its seconds.
    // It used to leave both untouched.
    void endingSignalRecordsTheRunningConnection_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM (the session's end)") << int(SIGTERM);
        QTest::newRow("SIGHUP (a closed terminal or session)") << int(SIGHUP);
        QTest::newRow("SIGINT (Ctrl+C)") << int(SIGINT);
    }
    void endingSignalRecordsTheRunningConnection() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(int, signal);
        TestEnv env;
        RunningProgram program(env);
        QVERIFY(program.started());
        QString why;
        auto ppp0 = connectLink("ppp0", &why);
        QVERIFY2(ppp0, qPrintable(why));
        QElapsedTimer held;
        held.start();
        QTest::qWait(2300);
        // The connection ends when the program takes the signal in, somewhere between its sending
        // and the program's end; a loaded machine may take seconds for that.
        const qint64 signalled = held.elapsed() / 1000;
        QVERIFY(program.signal(signal));
        QCOMPARE(program.exitCode(), 0);
        const qint64 ended = held.elapsed() / 1000;
        const QList<Line> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().name, QStringLiteral("ppp0"));
        QVERIFY2(lines.first().seconds >= signalled - 1 && lines.first().seconds <= ended + 1,
                 qPrintable(QStringLiteral("%1 s recorded, signalled after %2 s, ended after %3 s")
                                .arg(lines.first().seconds)
                                .arg(signalled)
                                .arg(ended)));
        QCOMPARE(recorded::total(), qint64(lines.first().seconds));
        QVERIFY(QFile::exists(env.settingsDir() + QStringLiteral("/Monitor.ini")));
        QCOMPARE(journals(env), QStringList());
    }

    // kill -9 while timed: the next start records the connection up to its last heartbeat and
    // says so, with what the link had carried at that heartbeat. The program writes its
    // heartbeat every 30 s (so at most a minute is lost); the test shortens it through
    // KONNARIT_HEARTBEAT_MS, which only tests set, to see in seconds what a real kill after
    // minutes does. The volume used to be the line's last reading, asked for at most every 10 s:
    // "0  0" before the second heartbeat, and a heartbeat behind after it.
    void killedProgramsConnectionIsRecordedAtTheNextStart_data() {
        QTest::addColumn<int>("heartbeat");
        QTest::addColumn<int>("packets");
        QTest::addColumn<int>("gap"); // ms after each packet
        QTest::newRow("a packet, then heartbeats") << 500 << 1 << 3300;
        QTest::newRow("killed before its second heartbeat") << 1000 << 1 << 1600;
        QTest::newRow("packets between heartbeats") << 500 << 3 << 1100;
    }
    void killedProgramsConnectionIsRecordedAtTheNextStart() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(int, heartbeat);
        QFETCH(int, packets);
        QFETCH(int, gap);
        TestEnv env;
        QProcessEnvironment heartbeatEnv;
        heartbeatEnv.insert(QStringLiteral("KONNARIT_HEARTBEAT_MS"), QString::number(heartbeat));
        QString why;
        QElapsedTimer held;
        {
            RunningProgram program(env, heartbeatEnv);
            QVERIFY(program.started());
            auto ppp0 = connectLink("ppp0", &why);
            QVERIFY2(ppp0, qPrintable(why));
            held.start();
            for (int i = 0; i < packets; ++i) {
                QVERIFY2(ppp0->writePacket(TunLink::ipv4Packet(1200), &why), qPrintable(why));
                QTest::qWait(gap);
            }
            QVERIFY(program.signal(SIGKILL));
        }
        const qint64 killedMs = held.elapsed();
        QVERIFY(historyLines(env).isEmpty());
        QCOMPARE(journals(env).size(), 1);

        RunningProgram next(env);
        QVERIFY(next.started());
        const QList<Line> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().name, QStringLiteral("ppp0"));
        // Up to the last heartbeat: at most one heartbeat short of the kill.
        QVERIFY2(lines.first().seconds >= (killedMs - heartbeat) / 1000 - 1 &&
                     lines.first().seconds <= killedMs / 1000 + 1,
                 qPrintable(QString::number(lines.first().seconds)));
        QCOMPARE(recorded::total(), qint64(lines.first().seconds));
        QVERIFY(waitFor([&] { return next.errors().contains(QStringLiteral("\"ppp0\"")); }, 3000));
        const QString said = next.errors();
        QVERIFY2(said.contains(history::durationFieldText(lines.first().seconds)), qPrintable(said));
        QCOMPARE(said.count(QStringLiteral("was still being timed")), 1);
        QCOMPARE(journals(env), QStringList());
        // Every packet came a heartbeat or more before the kill.
        const QList<QByteArray> usage = TestEnv::read(QStringLiteral("Monitor.usage")).split('\n');
        const QByteArray carried = "  " + QByteArray::number(1200 * packets) + "  0\r";
        QVERIFY2(usage.size() == 2 && usage.first().endsWith(carried), usage.first().constData());
    }

    // Killed after the ending connection's history line and total were saved, before its usage
    // line: the next start adds that line to what "Monitor.usage" holds. It used to match the
    // usage file against a history it had not read and write it empty.
    void killBeforeTheUsageSaveKeepsEveryUsageLine() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        const QByteArray line = "12/09/1998 14:03:27  12/09/1998 14:06:07  00:02:40  ppp0";
        const QByteArray earlierUsage = "11/09/1998 10:00:00  11/09/1998 10:30:00  500  600\r\n";
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"),
                       "11/09/1998 10:00:00  11/09/1998 10:30:00  00:30:00  Office\r\n" + line + "\r\n");
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.usage"), earlierUsage);
        {
            QDir().mkpath(env.settingsDir());
            platform::Registry registry;
            QVERIFY(registry.openKey(QStringLiteral("Tavq001\\Identification"), true));
            registry.writeString(QStringLiteral("Total"), QStringLiteral("1160"));
        }
        connection::JournalEntry entry;
        entry.state = connection::JournalEntry::State::Ending;
        entry.writer = {999999, QByteArrayLiteral("1")}; // a program that is gone
        entry.start = platform::encodeDate(1998, 9, 12) + platform::encodeTime(14, 3, 27);
        entry.startBootMsecs = 1000;
        entry.heartbeatBootMsecs = 161000;
        entry.name = QStringLiteral("ppp0");
        entry.volume = usage::Volume{1680, 420};
        entry.line = QString::fromUtf8(line);
        entry.seconds = 160;
        entry.totalFound = 1000;
        TestEnv::write(env.settingsDir() + QStringLiteral("/Connection.999999.journal"),
                       connection::encodeJournal(entry));

        RunningProgram program(env);
        QVERIFY(program.started());
        QVERIFY(waitFor([&] { return journals(env).isEmpty(); }, 5000));
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.usage")),
                 earlierUsage + "12/09/1998 14:03:27  12/09/1998 14:06:07  1680  420\r\n");
        QCOMPARE(historyLines(env).size(), 2);
        QCOMPARE(recorded::total(), 1160);
        QVERIFY(program.signal(SIGTERM));
    }

    // A journal is believed only as far as it can be true: a heartbeat 10 h ahead of a start 100 s
    // ago used to be recorded as a connection of 10 h ending in the future. And a journal another
    // user put in the settings folder is named as that; it used to be "Cannot create file … It is
    // read-only".
    void journalIsBelievedOnlyAsFarAsItCanBeTrue_data() {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("a heartbeat ahead of the present") << false;
        QTest::newRow("a journal of another user's") << true;
    }
    void journalIsBelievedOnlyAsFarAsItCanBeTrue() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(bool, otherUser);
        const OtherUser user;
        if (otherUser && !user.unavailable().isEmpty())
            QSKIP(qPrintable(user.unavailable()));
        TestEnv env;
        const platform::ClockReading now = platform::systemClocks()->read();
        connection::JournalEntry entry;
        entry.writer = {999999, QByteArrayLiteral("1")}; // a program that is gone
        entry.start = now.wall - 100000 / platform::MSecsPerDay;
        entry.startBootMsecs = now.bootMsecs - 100000;
        entry.heartbeatBootMsecs = now.bootMsecs + 36000000;
        entry.bootId = platform::bootId();
        entry.name = QStringLiteral("ppp0");
        if (otherUser)
            entry.heartbeatBootMsecs = now.bootMsecs - 40000;
        const QString journal = env.settingsDir() + QStringLiteral("/Connection.999999.journal");
        QDir().mkpath(env.settingsDir());
        TestEnv::write(journal, connection::encodeJournal(entry));
        if (otherUser) {
            QVERIFY(user.own(journal));
            QCOMPARE(::chmod(QFile::encodeName(journal).constData(), 0644), 0);
        }
        RunningProgram program(env);
        QVERIFY(program.started());
        QVERIFY(waitFor([&] { return !QFile::exists(journal); }, 5000));
        const QList<Line> lines = historyLines(env);
        if (otherUser) {
            QVERIFY(
                waitFor([&] { return program.errors().contains(QStringLiteral("belongs to another user")); }, 3000));
            QVERIFY2(program.errors().contains(journal + QStringLiteral(".broken")), qPrintable(program.errors()));
            QVERIFY2(!program.errors().contains(QStringLiteral("read-only")), qPrintable(program.errors()));
            QVERIFY(lines.isEmpty());
            QCOMPARE(recorded::total(), 0);
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().seconds >= 100 && lines.first().seconds <= 110,
                     qPrintable(QString::number(lines.first().seconds)));
            QCOMPARE(recorded::total(), qint64(lines.first().seconds));
            QVERIFY(waitFor([&] { return program.errors().contains(QStringLiteral("cut to what the clock allows")); },
                            3000));
        }
        QVERIFY(program.signal(SIGTERM));
    }

    // A second program started while the first times a connection does not take the first one's
    // journal for the journal of a crash.
    void journalOfARunningProgramIsLeftAlone() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        RunningProgram first(env);
        QVERIFY(first.started());
        QString why;
        auto ppp0 = connectLink("ppp0", &why);
        QVERIFY2(ppp0, qPrintable(why));
        const QString journal = env.settingsDir() + QStringLiteral("/Connection.%1.journal").arg(first.pid());
        QVERIFY(waitFor([&] { return QFile::exists(journal); }, 3000));
        {
            // Timing off for the second one, so that only the journal is in question.
            TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), "[Connections]\nAllRas=0\n");
            // With one instance a user, the second start only shows the first and ends.
            RunningProgram second(env);
            QVERIFY(second.started());
            QVERIFY(!second.errors().contains(QStringLiteral("was still being timed")));
            QVERIFY(QFile::exists(journal));
            QVERIFY(historyLines(env).isEmpty());
            QVERIFY(second.signal(SIGKILL));
        }
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), "");
        ppp0->closeCarrier();
        QVERIFY(waitFor([&] { return historyLines(env).size() == 1; }, 5000));
        // The journal goes once the line is saved, a moment after it.
        QVERIFY(waitFor([&] { return !QFile::exists(journal); }, 3000));
    }

    // A journal that does not read is said and kept aside; nothing is recorded from it.
    void brokenJournalIsKeptAside() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        const QString broken = env.settingsDir() + QStringLiteral("/Connection.999999.journal");
        TestEnv::write(broken, "Konnarit connection journal 1\nstate=timing\npid=999999\nstart-ms");
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), "kept\r\n");
        RunningProgram program(env);
        QVERIFY(program.started());
        QVERIFY(waitFor([&] { return program.errors().contains(broken + QStringLiteral(".broken")); }, 3000));
        QVERIFY(!QFile::exists(broken));
        QCOMPARE(TestEnv::read(broken + QStringLiteral(".broken")),
                 QByteArray("Konnarit connection journal 1\nstate=timing\npid=999999\nstart-ms"));
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")), QByteArray("kept\r\n"));
        QVERIFY(program.signal(SIGTERM));
    }

    // Two links at once. ppp7 timed, wwan1 set up and gone during it: one line for all of ppp7's
    // time (it used to show "Proceeding" and never record ppp7's end). wwan0, then ppp7 while
    // wwan0 is up, then wwan0 down and ppp7 down: two lines, each naming its link, and their
    // union counted once (it used to write one line "ppp7wwan0" and lose wwan0's end).
    void overlappingLinksLoseNoTime_data() {
        QTest::addColumn<bool>("overlap");
        QTest::newRow("ppp7 timed, wwan1 up and down during it") << false;
        QTest::newRow("wwan0 and ppp7 overlapping") << true;
    }
    void overlappingLinksLoseNoTime() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(bool, overlap);
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/telephony.ini"), "[Line]\nPatterns=ppp*, wwan*\n");
        RunningProgram program(env);
        QVERIFY(program.started());
        QString why;
        QElapsedTimer clock;
        if (!overlap) {
            auto ppp7 = connectLink("ppp7", &why);
            QVERIFY2(ppp7, qPrintable(why));
            clock.start();
            QTest::qWait(1000);
            TunLink wwan1("wwan1");
            QVERIFY2(wwan1.create(&why), qPrintable(why)); // down: a call proceeding
            QTest::qWait(500);
            QVERIFY2(wwan1.setUp(&why), qPrintable(why));
            QTest::qWait(500);
            wwan1.closeCarrier();
            QTest::qWait(1000);
            ppp7->closeCarrier();
            const qint64 held = clock.elapsed() / 1000;
            QVERIFY(waitFor([&] { return !historyLines(env).isEmpty(); }, 5000));
            QTest::qWait(300);
            const QList<Line> lines = historyLines(env);
            // wwan1's short connection lies inside ppp7's time: ppp7's line holds all of it.
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines.first().name, QStringLiteral("ppp7"));
            QVERIFY2(qAbs(lines.first().seconds - held) <= 1, qPrintable(QString::number(lines.first().seconds)));
            QCOMPARE(recorded::total(), qint64(lines.first().seconds));
        } else {
            auto wwan0 = connectLink("wwan0", &why);
            QVERIFY2(wwan0, qPrintable(why));
            clock.start();
            QTest::qWait(1500);
            auto ppp7 = connectLink("ppp7", &why);
            QVERIFY2(ppp7, qPrintable(why));
            QTest::qWait(1500);
            wwan0->closeCarrier();
            QTest::qWait(1500);
            ppp7->closeCarrier();
            const qint64 held = clock.elapsed() / 1000;
            QVERIFY(waitFor([&] { return historyLines(env).size() == 2; }, 5000));
            const QList<Line> lines = historyLines(env);
            QCOMPARE(lines.at(0).name, QStringLiteral("wwan0"));
            QCOMPARE(lines.at(1).name, QStringLiteral("ppp7"));
            const int sum = lines.at(0).seconds + lines.at(1).seconds;
            QVERIFY2(qAbs(sum - held) <= 1, qPrintable(QStringLiteral("%1 s recorded, %2 s held").arg(sum).arg(held)));
            QCOMPARE(recorded::total(), qint64(sum));
        }
        QVERIFY(program.signal(SIGTERM));
    }

    // Fifty connections of random lengths under a second: each line's duration is its printed
    // end minus its printed start, and the total grows by their sum.
    void shortConnectionsAddWhatTheirLinesSay() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        RunningProgram program(env);
        QVERIFY(program.started());
        QRandomGenerator random(18);
        QString why;
        for (int i = 0; i < 50; ++i) {
            auto ppp0 = connectLink("ppp0", &why);
            QVERIFY2(ppp0, qPrintable(why));
            QTest::qWait(int(random.bounded(50, 950)));
            ppp0->closeCarrier();
            QVERIFY(waitFor([&] { return historyLines(env).size() == i + 1; }, 5000));
        }
        qint64 sum = 0;
        for (const Line& line : historyLines(env)) {
            QCOMPARE(line.seconds, line.printed);
            sum += line.seconds;
        }
        QCOMPARE(recorded::total(), sum);
        QVERIFY(program.signal(SIGTERM));
    }

    // A line added to the history by hand during a connection stays, the connection's after it.
    void lineAddedByHandDuringAConnectionIsKept() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        const QString log = env.workDir() + QStringLiteral("/Monitor.log");
        const QByteArray earlier = "11/09/1998 10:00:00  11/09/1998 10:30:00  00:30:00  Office\r\n";
        TestEnv::write(log, earlier);
        RunningProgram program(env);
        QVERIFY(program.started());
        QString why;
        auto ppp0 = connectLink("ppp0", &why);
        QVERIFY2(ppp0, qPrintable(why));
        QTest::qWait(1200);
        const QByteArray byHand = "12/09/1998 10:00:00  12/09/1998 10:00:05  00:00:05  by hand\r\n";
        {
            QFile file(log);
            QVERIFY(file.open(QIODevice::Append));
            file.write(byHand);
        }
        QTest::qWait(500);
        ppp0->closeCarrier();
        QVERIFY(waitFor([&] { return historyLines(env).size() == 3; }, 5000));
        const QByteArray now = TestEnv::read(log);
        QVERIFY2(now.startsWith(earlier + byHand), now.constData());
        QCOMPARE(historyLines(env).at(2).name, QStringLiteral("ppp0"));
        QVERIFY(program.signal(SIGTERM));
    }
};

QTEST_GUILESS_MAIN(TestNothingLost)
#include "tst_NothingLost.moc"
