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
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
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

struct Report {
    int exitCode = -1;
    QString out;
};

// `konnarit report` in the recorder's folder, on its bus.
Report report(const TestEnv& env, const QString& bus, const QStringList& arguments) {
    QProcess process;
    Report run;
    if (!start(process, env, headless(env, bus), QStringList{QStringLiteral("report")} + arguments) ||
        !process.waitForFinished(30000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

QJsonObject periodJson(const TestEnv& env, const QString& bus) {
    const Report run =
        report(env, bus, {QStringLiteral("--period"), QStringLiteral("--format"), QStringLiteral("json")});
    return QJsonDocument::fromJson(run.out.toUtf8()).object().value(QLatin1String("period")).toObject();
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

    // The billing period counts the connection the recorder times, as its tooltip does, and says
    // when none runs; a check counts it too.
    void theReportsPeriodCountsTheRunningConnection() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        PrivateDisplay session;
        session.onlyServices({});
        QString why;
        if (!session.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        QVERIFY(QDir().mkpath(env.settingsDir()));
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance]\r\nTime=00:01:00\r\nResetDay=1\r\n");
        QProcess recorder;
        QVERIFY(start(recorder, env, headless(env, session.sessionBus()), {QStringLiteral("record")}));
        Bus bus(session.sessionBus());
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));
        Report run = report(env, session.sessionBus(), {QStringLiteral("--period")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.endsWith(QStringLiteral("\nNo connection is running.\n")), qPrintable(run.out));
        QCOMPARE(report(env, session.sessionBus(), {QStringLiteral("--check"), QStringLiteral("1")}).exitCode, 0);

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        QTest::qWait(2500);
        run = report(env, session.sessionBus(), {QStringLiteral("--period")});
        QCOMPARE(run.exitCode, 0);
        static const QRegularExpression running(QStringLiteral(
            "\nTime 0:00:0(\\d) of 0:01:00 \\(\\d+ %\\), [^\n]*\nRunning: ppp0 since [^\n]*, 0:00:0(\\d) counted\n$"));
        const QRegularExpressionMatch match = running.match(run.out);
        QVERIFY2(match.hasMatch(), qPrintable(run.out));
        QVERIFY2(match.captured(1).toInt() >= 2 && match.captured(1) == match.captured(2), qPrintable(run.out));
        QJsonObject period = periodJson(env, session.sessionBus());
        const QJsonObject live = period.value(QLatin1String("running")).toObject();
        QCOMPARE(live.value(QLatin1String("name")).toString(), QStringLiteral("ppp0"));
        QCOMPARE(live.value(QLatin1String("start")).toString(),
                 bus.properties().value(QStringLiteral("ConnectionStart")).toString());
        QVERIFY(live.value(QLatin1String("seconds")).toInteger() >= 2);
        QCOMPARE(live.value(QLatin1String("counted")).toBool(), true);
        QCOMPARE(period.value(QLatin1String("usedSeconds")).toInteger(),
                 live.value(QLatin1String("seconds")).toInteger());
        // 1 % of a minute is reached by the running connection alone.
        run = report(env, session.sessionBus(), {QStringLiteral("--check"), QStringLiteral("1")});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.startsWith(QStringLiteral("Time allowance 1 % used")), qPrintable(run.out));
        // Another history than the recorder's has none of its connections.
        TestEnv::write(env.workDir() + QStringLiteral("/Other.log"), QByteArray());
        run = report(env, session.sessionBus(),
                     {QStringLiteral("--period"), QStringLiteral("--file"), QStringLiteral("Other.log")});
        QVERIFY2(run.out.endsWith(QStringLiteral("\nThe running Konnarit writes another history: its connection is not "
                                                 "counted.\n")),
                 qPrintable(run.out));

        // Ended, the connection is the history's line and counts once.
        ppp0.closeCarrier();
        QVERIFY(waitFor([&] { return historyLines(env).size() == 1; }, 5000));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 5000));
        period = periodJson(env, session.sessionBus());
        QCOMPARE(period.value(QLatin1String("running")), QJsonValue(QJsonValue::Null));
        QCOMPARE(period.value(QLatin1String("usedSeconds")).toInteger(),
                 qint64(durationSeconds(historyLines(env).first().duration)));
        recorder.terminate();
        QVERIFY(recorder.waitForFinished(15000));
        run = report(env, session.sessionBus(), {QStringLiteral("--period")});
        QVERIFY2(run.out.endsWith(QStringLiteral("\nNo connection is running: Konnarit is not running.\n")),
                 qPrintable(run.out));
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
