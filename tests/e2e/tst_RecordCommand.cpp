// SPDX-License-Identifier: GPL-3.0-or-later
// `konnarit record`, the real program with no display, on a private session bus and tun links in
// a private network namespace: it records as the window program does, `konnarit status` talks to
// it, it ends cleanly on the session's signals, and the window program started meanwhile takes
// its running connection over, one line for it.
#include "logic/history/HistoryFile.h"
#include "logic/status/StatusSnapshot.h"
#include "platform/storage/Registry.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

qint64 hiveTotal() {
    platform::Registry registry;
    if (!registry.openKey(QStringLiteral("\\Tavq001\\Identification"), false))
        return 0;
    return registry.readString(QStringLiteral("Total")).toLongLong();
}

int durationSeconds(const QString& text) {
    const QStringList hms = text.split(QLatin1Char(':'));
    return hms.size() == 3 ? hms.at(0).toInt() * 3600 + hms.at(1).toInt() * 60 + hms.at(2).toInt() : -1;
}

QList<history::HistoryFields> historyLines(const TestEnv& env) {
    QList<history::HistoryFields> lines;
    for (const QString& text : history::decodeLines(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log"))))
        lines.append(history::splitHistoryLine(text));
    return lines;
}

// The program's environment on the private bus, with no display of any kind.
QProcessEnvironment headless(const TestEnv& env, const QString& bus) {
    QProcessEnvironment e = env.programEnvironment();
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(QLatin1String(name));
    return e;
}

bool start(QProcess& process, const TestEnv& env, const QProcessEnvironment& environment,
           const QStringList& arguments) {
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(env.workDir());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(TestEnv::programPath(), arguments);
    return process.waitForStarted();
}

// The test's own connection to the private bus.
class Bus {
public:
    explicit Bus(const QString& address)
        : m_name(QStringLiteral("record-test-%1").arg(quintptr(this))),
          connection(QDBusConnection::connectToBus(address, m_name)) {}
    ~Bus() { QDBusConnection::disconnectFromBus(m_name); }
    QVariantMap properties() {
        QDBusMessage message =
            QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        message.setArguments({status::StatusInterface});
        const QDBusMessage reply = connection.call(message, QDBus::Block, 5000);
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    }
    QString state() { return properties().value(QStringLiteral("State")).toString(); }

private:
    QString m_name;

public:
    QDBusConnection connection;
};

QString statusOutput(const TestEnv& env, const QString& bus) {
    QProcess process;
    if (!start(process, env, headless(env, bus), {QStringLiteral("status")}) || !process.waitForFinished(10000))
        return QStringLiteral("(did not run)");
    return QString::fromUtf8(process.readAllStandardOutput()) + QStringLiteral("exit %1").arg(process.exitCode());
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
        QProcess recorder;
        QVERIFY(start(recorder, env, headless(env, session.sessionBus()), {QStringLiteral("record")}));
        Bus bus(session.sessionBus());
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
        const QByteArray maps = TestEnv::read(QStringLiteral("/proc/%1/maps").arg(recorder.processId()));
        QVERIFY(maps.contains("libQt6Core"));
        for (const char* library : {"libQt6Gui", "libQt6Widgets", "libkonnarit_windows", "libdll_res"})
            QVERIFY2(!maps.contains(library), library);
        QTest::qWait(1500);
        ::kill(pid_t(recorder.processId()), signal);
        QVERIFY(recorder.waitForFinished(15000));
        QCOMPARE(recorder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(recorder.exitCode(), 0);
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().connection, QStringLiteral("ppp0"));
        QCOMPARE(hiveTotal(), qint64(durationSeconds(lines.first().duration)));
        // No window, so no window's settings: Monitor.ini is the window program's.
        QVERIFY(!QFile::exists(env.settingsDir() + QStringLiteral("/Monitor.ini")));
        QCOMPARE(QDir(env.settingsDir()).entryList({QStringLiteral("*.journal*")}, QDir::Files), QStringList());
    }

    // The window program starts while the recorder times a connection: the recorder ends, and
    // the window goes on with the same connection, which ends as one line from its first start.
    void theWindowProgramTakesTheConnectionOver() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        PrivateDisplay session;
        session.onlyServices({});
        QString why;
        if (!session.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        QProcess recorder;
        QVERIFY(start(recorder, env, headless(env, session.sessionBus()), {QStringLiteral("record")}));
        Bus bus(session.sessionBus());
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));
        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        const QString started = bus.properties().value(QStringLiteral("ConnectionStart")).toString();
        QVERIFY(!started.isEmpty());
        QTest::qWait(1500);

        // A second recorder is no second instance: it says so and ends.
        QProcess second;
        QVERIFY(start(second, env, headless(env, session.sessionBus()), {QStringLiteral("record")}));
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("already runs")));

        QProcessEnvironment windowed = env.programEnvironment();
        windowed.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.sessionBus());
        QProcess window;
        QVERIFY(start(window, env, windowed, {}));
        QVERIFY(recorder.waitForFinished(15000));
        QCOMPARE(recorder.exitCode(), 0);
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 10000));
        QCOMPARE(bus.properties().value(QStringLiteral("ConnectionStart")).toString(), started);
        QVERIFY(historyLines(env).isEmpty());
        QTest::qWait(1000);
        ppp0.closeCarrier();
        QVERIFY(waitFor([&] { return historyLines(env).size() == 1; }, 5000));
        window.terminate();
        QVERIFY(window.waitForFinished(15000));
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(durationSeconds(lines.first().duration) >= 2, qPrintable(lines.first().duration));
        QCOMPARE(hiveTotal(), qint64(durationSeconds(lines.first().duration)));
    }
};

QTEST_GUILESS_MAIN(TestRecordCommand)
#include "tst_RecordCommand.moc"
