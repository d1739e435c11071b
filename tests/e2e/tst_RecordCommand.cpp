// SPDX-License-Identifier: GPL-3.0-or-later
// `konnarit record`, the real program with no display, on a private session bus and tun links in
// a private network namespace: it records as the window program does, `konnarit status` talks to
// it, it ends cleanly on the session's signals, the window program started meanwhile takes
// its running connection over, one line for it, and it warns at an allowance's shares while a
// connection runs, read back from a stand-in notification service.
#include "logic/usage/UsageFile.h"
#include "support/NotificationService.h"
#include "support/PrivateDisplay.h"
#include "support/Recorded.h"
#include "support/RunningProgram.h"
#include "support/StatusBusClient.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

using recorded::historyLines;

// Runs the command to its end and joins its output and exit code in one string, such as "Logging:
// ... exit 0", so that a caller can judge both from a single run. A program that does not start or
// is not done within ten seconds gives "(did not run)", which passes neither a startsWith nor an
// endsWith check made below.
QString statusOutput(const TestEnv& env, const QString& bus) {
    RunningProgram status(env, {QStringLiteral("status")}, env.headlessEnvironment(bus));
    if (!status.started() || !status.finished(10000))
        return QStringLiteral("(did not run)");
    return status.output() + QStringLiteral("exit %1").arg(status.exitCode());
}

// The exit code stays at -1 when the command did not start or did not finish, so a comparison with
// 0 or 1 fails instead of passing by accident.
struct Report {
    int exitCode = -1;
    QString out;
};

// `konnarit report` in the recorder's folder, on its bus.
Report report(const TestEnv& env, const QString& bus, const QStringList& arguments) {
    RunningProgram program(env, QStringList{QStringLiteral("report")} + arguments, env.headlessEnvironment(bus));
    Report run;
    // A run that is still going after thirty seconds is given up here, with the code at -1 and no
    // output.
    if (!program.started() || !program.finished(30000))
        return run;
    run.exitCode = program.exitCode();
    run.out = program.output();
    return run;
}

// The "period" object of the JSON report, from a run of its own. The exit code is dropped: output
// that does not parse ends as an empty object, whose values read as 0, false or an empty string.
QJsonObject periodJson(const TestEnv& env, const QString& bus) {
    const Report run =
        report(env, bus, {QStringLiteral("--period"), QStringLiteral("--format"), QStringLiteral("json")});
    return QJsonDocument::fromJson(run.out.toUtf8()).object().value(QLatin1String("period")).toObject();
}

} // namespace

// The tests share nothing but the skip reason: each makes its own session bus, home and recorder.
// The bus is declared before the programs that use it, and C++ destroys locals in reverse, so the
// programs' objects go first; keep that order when adding to a test.
class TestRecordCommand : public QObject {
    Q_OBJECT

    QString m_skip;

private Q_SLOTS:
    // Runs once, before a link is made. A failure is kept rather than raised here, and each test
    // then skips with the same reason.
    void initTestCase() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            m_skip = why;
    }

    // The whole test runs once for each row, with a fresh bus, home and recorder.
    void recordsWithNoDisplayAndEndsOnTheSessionsSignals_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    // The link is still up when the signal arrives, so the history line can only come from the
    // recorder's own way out: nothing in this test ends the connection first.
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
        // Idle must be seen before the link exists. It shows that the recorder answers on the bus,
        // and that "logging" further down is a change it noticed itself.
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));
        // The message comes from another run of the command, so it can differ from the output that
        // was judged.
        QVERIFY2(statusOutput(env, session.sessionBus()).endsWith(QStringLiteral("exit 0")),
                 qPrintable(statusOutput(env, session.sessionBus())));

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        // Kept in a variable because the beginning and the end must be those of the same run.
        const QString said = statusOutput(env, session.sessionBus());
        QVERIFY2(said.startsWith(QStringLiteral("Logging: ")) && said.endsWith(QStringLiteral("exit 0")),
                 qPrintable(said));
        // It records with nothing of the display side mapped: no Qt Gui, no Qt Widgets.
        const QByteArray maps = TestEnv::read(QStringLiteral("/proc/%1/maps").arg(recorder.pid()));
        // This check gives the ones after it their worth: an empty or unreadable maps file would
        // contain none of the unwanted libraries either, and would pass them all.
        QVERIFY(maps.contains("libQt6Core"));
        for (const char* library : {"libQt6Gui", "libQt6Widgets", "libkonnarit_windows", "libdll_res"})
            QVERIFY2(!maps.contains(library), library);
        // Gives the connection more than a second to count, so that the duration and the total
        // compared below have something to show.
        QTest::qWait(1500);
        QVERIFY(recorder.signal(signal));
        // A process killed by an unhandled signal is reported by QProcess as a crash exit. A
        // normal exit with code 0 therefore means that the program caught the signal and ended by
        // itself.
        QCOMPARE(recorder.exitStatus(), QProcess::NormalExit);
        QCOMPARE(recorder.exitCode(), 0);
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().connection, QStringLiteral("ppp0"));
        // The stored total must agree with the one line in the history: the seconds of this
        // connection, added once.
        QCOMPARE(recorded::total(), qint64(recorded::seconds(lines.first().duration)));
        // No window, so no window's settings: Monitor.ini is the window program's.
        QVERIFY(!QFile::exists(env.settingsDir() + QStringLiteral("/Monitor.ini")));
        // The trailing star also finds names that go on after ".journal". After a clean end none
        // may be left, since the connection is already in the history.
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
        // Written before the recorder starts. With one minute allowed, 1 % is 0.6 seconds: an
        // empty history stays below it and a connection of two seconds is past it, which is what
        // the two checks at 1 % rely on.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       "[Allowance]\r\nTime=00:01:00\r\nResetDay=1\r\n");
        RunningProgram recorder(env, {QStringLiteral("record")}, env.headlessEnvironment(session.sessionBus()));
        QVERIFY(recorder.started());
        StatusBusClient bus(session.sessionBus());
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));
        Report run = report(env, session.sessionBus(), {QStringLiteral("--period")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.endsWith(QStringLiteral("\nNo connection is running.\n")), qPrintable(run.out));
        // Nothing is used yet, so the check ends with 0; the same command ends with 1 once the
        // connection has run.
        QCOMPARE(report(env, session.sessionBus(), {QStringLiteral("--check"), QStringLiteral("1")}).exitCode, 0);

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        // Long enough for two whole seconds to be counted, and well short of ten, because the
        // pattern below takes only one digit for the seconds.
        QTest::qWait(2500);
        run = report(env, session.sessionBus(), {QStringLiteral("--period")});
        QCOMPARE(run.exitCode, 0);
        // The first group is the time used in the period, the second what the running connection
        // adds. With an empty history the two must be equal, for example 0:00:02 and 0:00:02.
        static const QRegularExpression running(QStringLiteral(
            "\nTime 0:00:0(\\d) of 0:01:00 \\(\\d+ %\\), [^\n]*\nRunning: ppp0 since [^\n]*, 0:00:0(\\d) counted\n$"));
        const QRegularExpressionMatch match = running.match(run.out);
        QVERIFY2(match.hasMatch(), qPrintable(run.out));
        QVERIFY2(match.captured(1).toInt() >= 2 && match.captured(1) == match.captured(2), qPrintable(run.out));
        // A later run than the text report, so its seconds may be higher. They are compared only
        // with other values of the same object.
        QJsonObject period = periodJson(env, session.sessionBus());
        const QJsonObject live = period.value(QLatin1String("running")).toObject();
        QCOMPARE(live.value(QLatin1String("name")).toString(), QStringLiteral("ppp0"));
        // The report must give the start exactly as the recorder publishes it on the bus, as the
        // same text.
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
        // Both waits come before the next report: the line must be in the history and the recorder
        // idle, or the report could catch the connection halfway between the two.
        QVERIFY(waitFor([&] { return historyLines(env).size() == 1; }, 5000));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 5000));
        period = periodJson(env, session.sessionBus());
        // The key has to be there with a null value. A missing key reads as undefined, which is
        // not equal to null, so a report that failed to parse does not pass here.
        QCOMPARE(period.value(QLatin1String("running")), QJsonValue(QJsonValue::Null));
        QCOMPARE(period.value(QLatin1String("usedSeconds")).toInteger(),
                 qint64(recorded::seconds(historyLines(env).first().duration)));
        // With the recorder gone the report still works, but its last line now tells "not running"
        // from the plain idle case seen at the start.
        QVERIFY(recorder.signal(SIGTERM));
        run = report(env, session.sessionBus(), {QStringLiteral("--period")});
        QVERIFY2(run.out.endsWith(QStringLiteral("\nNo connection is running: Konnarit is not running.\n")),
                 qPrintable(run.out));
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
        // Has to come before the link is made: packets the kernel sends by itself on an IPv6 link
        // would be counted too, and the exact byte figures at the end would not hold.
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
        TestEnv env;
        RunningProgram recorder(env, {QStringLiteral("record")}, env.headlessEnvironment(session.sessionBus()));
        QVERIFY(recorder.started());
        StatusBusClient bus(session.sessionBus());
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));
        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        // Kept to compare with what the window program publishes after the takeover.
        const QString started = bus.properties().value(QStringLiteral("ConnectionStart")).toString();
        QVERIFY(!started.isEmpty());
        // The first half of the traffic, carried under the recorder: 400 bytes written and 50
        // sent. The window program sees 100 and 70 more, which makes the 500 and 120 expected in
        // the usage file.
        QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(400), &why), qPrintable(why));
        QVERIFY2(ppp0.sendPacket(TunLink::ipv4Packet(50), &why), qPrintable(why));
        QTest::qWait(1500);

        // A second recorder is no second instance: it says so and ends.
        RunningProgram second(env, {QStringLiteral("record")}, env.headlessEnvironment(session.sessionBus()));
        QVERIFY(second.started());
        QVERIFY(second.finished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.errors().contains(QStringLiteral("already runs")));

        // The window program needs the recorder's bus address as well, so that the two meet in one
        // session.
        QProcessEnvironment windowed = env.programEnvironment();
        windowed.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.sessionBus());
        RunningProgram window(env, {}, windowed);
        QVERIFY(window.started());
        // The test sends the recorder no signal here; it has to end because the window program
        // started.
        QVERIFY(recorder.finished(15000));
        QCOMPARE(recorder.exitCode(), 0);
        // The recorder has ended, so this answer comes from the window program. The same start
        // shows that it went on with the connection and did not begin a new one.
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 10000));
        QCOMPARE(bus.properties().value(QStringLiteral("ConnectionStart")).toString(), started);
        // A line written by the recorder on its way out would split the connection in two.
        QVERIFY(historyLines(env).isEmpty());
        QTest::qWait(1000);
        QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(100), &why), qPrintable(why));
        QVERIFY2(ppp0.sendPacket(TunLink::ipv4Packet(70), &why), qPrintable(why));
        QTest::qWait(500);
        ppp0.closeCarrier();
        QVERIFY(waitFor([&] { return historyLines(env).size() == 1; }, 5000));
        QVERIFY(window.signal(SIGTERM));
        // Read again after the window program was told to end, so that a second line written on
        // its way out would be noticed.
        const QList<history::HistoryFields> lines = historyLines(env);
        QCOMPARE(lines.size(), 1);
        // The waits alone add up to three seconds, 1.5 under the recorder and 1.5 under the window
        // program, so two is a lower bound with room for rounding.
        QVERIFY2(recorded::seconds(lines.first().duration) >= 2, qPrintable(lines.first().duration));
        QCOMPARE(recorded::total(), qint64(recorded::seconds(lines.first().duration)));
        const QByteArray line = TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")).trimmed();
        // The usage line begins with a key made from the history line without its line end, hence
        // the trimming above; the bytes of both programs follow as one sum.
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.usage")),
                 usage::lineKey(line).toByteArray() + "  500  120\r\n");
        // The recorder's journal went once the window's connection had taken it on.
        QCOMPARE(recorded::journals(env), QStringList());
    }

    // Nobody checks the allowance each second with no window: the recorder itself tells each
    // share its running connection reaches, while the connection runs, once each, 100 % as
    // critical, and nothing again at the connection's end.
    void warnsAtEachShareWhileTheConnectionRuns_data() {
        // Each row reaches its shares at the same moments, 80 % at 8 seconds, 90 % at 9 and 100 %
        // at 10, so one set of time limits serves them all.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("summaries");
        QTest::addColumn<QString>("firstFigures");
        const QByteArray modem = "[Allowance Modem]\r\nMatch=ppp*\r\n";
        QTest::newRow("a time allowance")
            << QByteArray("[Allowance]\r\nTime=0:00:10\r\n")
            << QStringList{"Time allowance 80 % used", "Time allowance 90 % used", "Time allowance 100 % used"}
            << QStringLiteral("Time allowance 80 % used: 0:00:08 of 0:00:10, 0:00:02 left");
        QTest::newRow("a named plan's time")
            << modem + "Time=0:00:10\r\n"
            << QStringList{"Modem: 80 % of the time used", "Modem: 90 % of the time used",
                           "Modem: 100 % of the time used"}
            << QStringLiteral("Modem: 80 % of the time used, 0:00:08 of 0:00:10, 0:00:02 left");
        // A cent a second: the budget's shares come with the seconds as well.
        QTest::newRow("a budget priced by the second")
            << modem + "Currency=EUR\r\nPerMinute=0.60\r\nUnit=1\r\nBudget=0.10\r\n"
            << QStringList{"Modem: 80 % of the budget used", "Modem: 90 % of the budget used",
                           "Modem: 100 % of the budget used"}
            << QStringLiteral("Modem: 80 % of the budget used, 0.08 EUR of 0.10 EUR, 0.02 EUR left");
    }
    void warnsAtEachShareWhileTheConnectionRuns() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, summaries);
        QFETCH(QString, firstFigures);
        PrivateDisplay session;
        session.onlyServices({});
        QString why;
        if (!session.startSessionBus(&why))
            QSKIP(qPrintable(why));
        // On the bus before the recorder starts, so that the first warning already finds a
        // receiver.
        NotificationService notifications;
        QVERIFY2(notifications.start(session.sessionBus(), &why), qPrintable(why));
        TestEnv env;
        // The user's own folder, so that the recorder has nothing to say about it.
        QVERIFY(QDir().mkpath(env.settingsDir()));
        QVERIFY(QFile::setPermissions(env.settingsDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), settings);
        RunningProgram recorder(env, {QStringLiteral("record")}, env.headlessEnvironment(session.sessionBus()));
        QVERIFY(recorder.started());
        StatusBusClient bus(session.sessionBus());
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("idle"); }, 10000));

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return bus.state() == QStringLiteral("logging"); }, 5000));
        // Starts when "logging" is seen, which can be a little after the connection's real start.
        // The warning due at 8 seconds may therefore show up slightly earlier on this timer.
        QElapsedTimer running;
        running.start();
        // Reads the calls afresh each time, so the same check serves while the connection runs and
        // after it has ended.
        const auto summariesTold = [&] {
            QStringList told;
            for (const NotificationService::Call& call : notifications.calls())
                told.append(call.summary);
            return told;
        };
        // Waits beyond the ten seconds allowed below, so that a late warning fails with its
        // measured time and not as one that never came.
        QVERIFY2(waitFor([&] { return !notifications.calls().isEmpty(); }, 12000),
                 qPrintable(QStringLiteral("nothing told while the connection ran; the recorder said: ") +
                            recorder.errors()));
        // Told at the second it was reached, not at some later check.
        QVERIFY2(running.elapsed() >= 6000 && running.elapsed() <= 10000,
                 qPrintable(QString::number(running.elapsed())));
        QVERIFY2(
            notifications.bodies().at(0).startsWith(firstFigures),
            qPrintable(notifications.bodies().at(0) + QStringLiteral("; the recorder said: ") + recorder.errors()));
        // The two remaining shares are due one and two seconds after the first. A fourth
        // notification passes here but fails the exact comparison of the summaries below.
        QVERIFY2(waitFor([&] { return notifications.calls().size() >= 3; }, 6000),
                 qPrintable(notifications.bodies().join(QLatin1Char('\n')) + recorder.errors()));
        // Still logging and no line written: the three warnings came from the running connection,
        // not from its end.
        QCOMPARE(bus.state(), QStringLiteral("logging"));
        QVERIFY(historyLines(env).isEmpty());
        QVERIFY2(summariesTold() == summaries, qPrintable(notifications.bodies().join(QLatin1Char('\n'))));
        // In the desktop notification standard 1 is normal urgency and 2 is critical.
        QCOMPARE(notifications.calls().at(0).urgency, 1);
        QCOMPARE(notifications.calls().at(2).urgency, 2);

        ppp0.closeCarrier();
        QVERIFY(waitFor([&] { return historyLines(env).size() == 1; }, 5000));
        // Leaves time for a repeated warning to arrive before the list is compared again.
        QTest::qWait(1000);
        QCOMPARE(summariesTold(), summaries);
        QVERIFY(recorder.signal(SIGTERM));
        QCOMPARE(recorder.exitCode(), 0);
    }
};

// The test itself runs without a GUI application object, so it needs no display; the programs it
// checks are processes of their own.
QTEST_GUILESS_MAIN(TestRecordCommand)
#include "tst_RecordCommand.moc"
