// SPDX-License-Identifier: GPL-3.0-or-later
// The real program started again while its link stays up, in a private network namespace with a
// tun link: after an exit and after a kill the two runs' lines meet with no gap and the total
// loses nothing, and what the link carried between the runs is the continued connection's; a link
// that went down and came back in between is a new connection.
#include "logic/usage/UsageFile.h"
#include "support/Recorded.h"
#include "support/RunningProgram.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

using recorded::historyLines;

// The program's heartbeat shortened, so that a kill loses less than a second.
QProcessEnvironment shortHeartbeat() {
    QProcessEnvironment e;
    e.insert(QStringLiteral("KONNARIT_HEARTBEAT_MS"), QStringLiteral("500"));
    return e;
}

} // namespace

class TestRestartEndToEnd : public QObject {
    Q_OBJECT

    QString m_skip;

private Q_SLOTS:
    void initTestCase() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            m_skip = why;
    }

    // The link stays up across the program's end and its next start: the second run's line
    // starts where the first one's ended, and the total is the whole time the link was up, the
    // time between the runs too.
    void aConnectionSurvivesARestart_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("an exit (SIGTERM, as at a logout)") << int(SIGTERM);
        QTest::newRow("a kill") << int(SIGKILL);
    }
    void aConnectionSurvivesARestart() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(int, signal);
        TestEnv env;
        QString why;
        TunLink ppp0("ppp0");
        QElapsedTimer up;
        {
            RunningProgram first(env, shortHeartbeat());
            QVERIFY(first.started());
            QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
            up.start();
            QTest::qWait(2300);
            QVERIFY(first.signal(signal));
        }
        // Between the runs: the link is up and nobody times it.
        QTest::qWait(1500);
        RunningProgram second(env);
        QVERIFY(second.started());
        QTest::qWait(1500);
        QVERIFY(second.signal(SIGTERM));
        const qint64 wasUp = up.elapsed() / 1000;
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1).start, lines.at(0).end);
        QCOMPARE(lines.at(1).connection, QStringLiteral("ppp0"));
        const qint64 timed = recorded::seconds(lines.at(0).duration) + recorded::seconds(lines.at(1).duration);
        QVERIFY2(timed >= wasUp - 2 && timed <= wasUp + 1,
                 qPrintable(QStringLiteral("%1 s recorded of %2 s up").arg(timed).arg(wasUp)));
        QCOMPARE(recorded::total(), timed);
        // Nothing said: it went on as if the program had not ended, but for a kill's recovery.
        const QString said = second.errors();
        QCOMPARE(said.contains(QStringLiteral("was still being timed")), signal == SIGKILL);
    }

    // The line counts a call from the run's own sight of it; the bytes that crossed the link while
    // no program ran are the continued connection's all the same, in the second run's usage line,
    // and the first run's line keeps what that run recorded (at its exit, or its last heartbeat).
    // With IPv6 off the kernel adds nothing of its own, so the counts are exact.
    void theBytesBetweenTheRunsAreTheContinuedConnections_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("an exit (SIGTERM)") << int(SIGTERM);
        QTest::newRow("a kill") << int(SIGKILL);
    }
    void theBytesBetweenTheRunsAreTheContinuedConnections() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(int, signal);
        QString why;
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
        TestEnv env;
        TunLink ppp0("ppp0");
        const auto carry = [&ppp0, &why](const QList<int>& received, const QList<int>& sent) {
            for (int size : received)
                if (!ppp0.writePacket(TunLink::ipv4Packet(size), &why))
                    return false;
            for (int size : sent)
                if (!ppp0.sendPacket(TunLink::ipv4Packet(size), &why))
                    return false;
            return true;
        };
        {
            RunningProgram first(env, shortHeartbeat());
            QVERIFY(first.started());
            QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
            QTest::qWait(1000);
            QVERIFY2(carry({500, 84}, {300}), qPrintable(why));
            // Two heartbeats at least, so that a kill's journal holds these bytes.
            QTest::qWait(1300);
            QVERIFY(first.signal(signal));
        }
        QVERIFY2(carry({1000}, {200}), qPrintable(why));
        QTest::qWait(800);
        RunningProgram second(env);
        QVERIFY(second.started());
        QTest::qWait(1000);
        QVERIFY2(carry({60}, {100}), qPrintable(why));
        QTest::qWait(800);
        QVERIFY(second.signal(SIGTERM));

        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(1).start, lines.at(0).end);
        const QStringList texts = history::decodeLines(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")));
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.usage")),
                 usage::lineKey(texts.at(0).toUtf8()).toByteArray() + "  584  300\r\n" +
                     usage::lineKey(texts.at(1).toUtf8()).toByteArray() + "  1060  300\r\n");
    }

    // The link went down and came back while no program ran: what the second run times starts
    // with its own start, not with the first run's end.
    void aLinkThatCameBackIsANewConnection() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        QString why;
        auto ppp0 = std::make_unique<TunLink>("ppp0");
        {
            RunningProgram first(env);
            QVERIFY(first.started());
            QVERIFY2(ppp0->create(&why) && ppp0->setUp(&why), qPrintable(why));
            QTest::qWait(1500);
            QVERIFY(first.signal(SIGTERM));
        }
        ppp0.reset();
        QTest::qWait(2500);
        ppp0 = std::make_unique<TunLink>("ppp0");
        QVERIFY2(ppp0->create(&why) && ppp0->setUp(&why), qPrintable(why));
        QElapsedTimer second;
        second.start();
        RunningProgram again(env);
        QVERIFY(again.started());
        QTest::qWait(1000);
        QVERIFY(again.signal(SIGTERM));
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(1).start != lines.at(0).end);
        QVERIFY2(recorded::seconds(lines.at(1).duration) <= second.elapsed() / 1000 + 1,
                 qPrintable(lines.at(1).duration));
    }
};

QTEST_GUILESS_MAIN(TestRestartEndToEnd)
#include "tst_RestartEndToEnd.moc"
