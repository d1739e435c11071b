// SPDX-License-Identifier: GPL-3.0-or-later
// `konnarit record`, the real program with no display, on a private session bus and tun links in
// a private network namespace: it records as the window program does, `konnarit status` talks to
// it, it ends cleanly on the session's signals, and the window program started meanwhile takes
// its running connection over, one line for it.
#include "logic/usage/UsageFile.h"
#include "support/PrivateDisplay.h"
#include "support/Recorded.h"
#include "support/RunningProgram.h"
#include "support/StatusBusClient.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {

using recorded::historyLines;

QString statusOutput(const TestEnv& env, const QString& bus) {
    RunningProgram status(env, {QStringLiteral("status")}, env.headlessEnvironment(bus));
    if (!status.started() || !status.finished(10000))
        return QStringLiteral("(did not run)");
    return status.output() + QStringLiteral("exit %1").arg(status.exitCode());
}

} // namespace

class TestRecordCommand : public QObject {
    Q_OBJECT

    QString m_skip;

private Q_SLOTS:
    void initTestCase() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            m_skip = why;
    }

    void recordsWithNoDisplayAndEndsOnTheSessionsSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void recordsWithNoDisplayAndEndsOnTheSessionsSignals() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(int, signal);
        PrivateDisplay session;
        session.onlyServices({});
        QString why;
        if (!session.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        RunningProgram recorder(env, {QStringLiteral("record")}, env.headlessEnvironment(session.sessionBus()));
        QVERIFY(recorder.started());
        StatusBusClient bus(session.sessionBus());
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));
        QVERIFY2(statusOutput(env, session.sessionBus()).endsWith(QStringLiteral("exit 0")),
                 qPrintable(statusOutput(env, session.sessionBus())));

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        const QString said = statusOutput(env, session.sessionBus());
        QVERIFY2(said.startsWith(QStringLiteral("Logging: ")) && said.endsWith(QStringLiteral("exit 0")),
                 qPrintable(said));
        // It records with nothing of the display side mapped: no Qt Gui, no Qt Widgets.
        const QByteArray maps = TestEnv::read(QStringLiteral("/proc/%1/maps").arg(recorder.pid()));
        QVERIFY(maps.contains("libQt6Core"));
        for (const char* library : {"libQt6Gui", "libQt6Widgets", "libkonnarit_windows", "libdll_res"})
            QVERIFY2(!maps.contains(library), library);
        QTest::qWait(1500);
        QVERIFY(recorder.signal(signal));
        QCOMPARE(recorder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(recorder.exitCode(), 0);
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().connection, QStringLiteral("ppp0"));
        QCOMPARE(recorded::total(), qint64(recorded::seconds(lines.first().duration)));
        // No window, so no window's settings: Monitor.ini is the window program's.
        QVERIFY(!QFile::exists(env.settingsDir() + QStringLiteral("/Monitor.ini")));
        QCOMPARE(QDir(env.settingsDir()).entryList({QStringLiteral("*.journal*")}, QDir::Files), QStringList());
    }

    // The window program starts while the recorder times a connection: the recorder ends, and
    // the window goes on with the same connection, which ends as one line from its first start,
    // with the bytes it carried under both (exact with IPv6 off: the kernel adds nothing).
    void theWindowProgramTakesTheConnectionOver() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        PrivateDisplay session;
        session.onlyServices({});
        QString why;
        if (!session.startSessionBus(&why))
            QSKIP(qPrintable(why));
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
        TestEnv env;
        RunningProgram recorder(env, {QStringLiteral("record")}, env.headlessEnvironment(session.sessionBus()));
        QVERIFY(recorder.started());
        StatusBusClient bus(session.sessionBus());
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));
        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        const QString started = bus.properties().value(QStringLiteral("ConnectionStart")).toString();
        QVERIFY(!started.isEmpty());
        QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(400), &why), qPrintable(why));
        QVERIFY2(ppp0.sendPacket(TunLink::ipv4Packet(50), &why), qPrintable(why));
        QTest::qWait(1500);

        // A second recorder is no second instance: it says so and ends.
        RunningProgram second(env, {QStringLiteral("record")}, env.headlessEnvironment(session.sessionBus()));
        QVERIFY(second.started());
        QVERIFY(second.finished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.errors().contains(QStringLiteral("already runs")));

        QProcessEnvironment windowed = env.programEnvironment();
        windowed.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.sessionBus());
        RunningProgram window(env, {}, windowed);
        QVERIFY(window.started());
        QVERIFY(recorder.finished(15000));
        QCOMPARE(recorder.exitCode(), 0);
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 10000));
        QCOMPARE(bus.properties().value(QStringLiteral("ConnectionStart")).toString(), started);
        QVERIFY(historyLines(env).isEmpty());
        QTest::qWait(1000);
        QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(100), &why), qPrintable(why));
        QVERIFY2(ppp0.sendPacket(TunLink::ipv4Packet(70), &why), qPrintable(why));
        QTest::qWait(500);
        ppp0.closeCarrier();
        QVERIFY(waitFor([&] { return historyLines(env).size() == 1; }, 5000));
        QVERIFY(window.signal(SIGTERM));
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(recorded::seconds(lines.first().duration) >= 2, qPrintable(lines.first().duration));
        QCOMPARE(recorded::total(), qint64(recorded::seconds(lines.first().duration)));
        const QByteArray line = TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")).trimmed();
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.usage")),
                 usage::lineKey(line).toByteArray() + "  500  120\r\n");
    }
};

QTEST_GUILESS_MAIN(TestRecordCommand)
#include "tst_RecordCommand.moc"
