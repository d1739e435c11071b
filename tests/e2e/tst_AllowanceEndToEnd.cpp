// SPDX-License-Identifier: GPL-3.0-or-later
// The allowance in the real program: a history near a share of the allowance, a tun link that
// takes it over, and the warnings read back from a stand-in notification service of our own on a
// private session bus, from the real notification daemon, or from the tray's message.
#include "logic/allowance/BillingPeriod.h"
#include "logic/history/HistoryFile.h"
#include "logic/usage/UsageFile.h"
#include "support/NotificationService.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// In seconds: 144000, so one percent is 1440 seconds.
constexpr qint64 FortyHours = 40 * 3600;
// Goes into the settings the program reads and into the period the tests compute, so both sides
// name the same end.
constexpr int ResetDay = 5;

// A history of `seconds` in the current period, in lines of less than a day, as the program
// writes them.
QByteArray historyOf(qint64 seconds) {
    platform::formatSettings().dateSeparator = QLatin1Char('/');
    const allowance::BillingPeriod period = allowance::billingPeriod(ResetDay, QDateTime::currentDateTime());
    QStringList lines;
    // A TDateTime counts days, so 60.0 / 86400 is one minute: the first line begins a minute into
    // the period, clear of its boundary.
    platform::TDateTime start = allowance::fromLocalDateTime(period.start) + 60.0 / 86400;
    while (seconds > 0) {
        // Pieces of at most 20 hours: 34 hours (122400 s) become one line of 72000 s and one of
        // 50400 s. Zero seconds give no line at all.
        const qint64 part = std::min<qint64>(seconds, 20 * 3600);
        lines.append(history::buildHistoryLine(start, start + double(part) / 86400, part, QStringLiteral("ppp0")));
        // The next line begins a whole day after this one began, which leaves at least four hours
        // between them, so lines do not overlap.
        start += 1;
        seconds -= part;
    }
    return history::encodeLines(lines);
}

// `more` is appended as it is and lands in the same section, so it must consist of whole lines
// with their own line ends.
QByteArray allowanceIni(const QString& time, const QString& more = {}) {
    return QStringLiteral("[Allowance]\r\nTime=%1\r\nResetDay=%2\r\n%3").arg(time).arg(ResetDay).arg(more).toUtf8();
}

// Uses the program's own formatter, so a limit written to the settings has the form in which the
// warnings show it.
QString hms(qint64 seconds) {
    return allowance::allowanceDuration(seconds);
}

// The way back from hms: "34:00:00" gives 122400. Hours may exceed 24, and a part that is absent
// counts as 0.
qint64 secondsOf(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.value(0).toLongLong() * 3600 + parts.value(1).toInt() * 60 + parts.value(2).toInt();
}

// The figures of a warning's text, checked against each other and the period's end.
struct Told {
    int percent = 0;
    // Like `allowed`, in seconds.
    qint64 used = 0;
    qint64 allowed = 0;
};
// Fills `told` from the text and returns false with the reason in `why` when the form, the
// remainder or the period's end is wrong. The percentage is only read, not checked against the
// figures; that is left to the caller. After a false return `told` may already be filled.
bool readWarning(const QString& text, Told* told, QString* why) {
    static const QRegularExpression form(QStringLiteral("^Time allowance (\\d+) % used: (\\d+:\\d\\d:\\d\\d) of "
                                                        "(\\d+:\\d\\d:\\d\\d), (\\d+:\\d\\d:\\d\\d) left until (.+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) {
        *why = QStringLiteral("not a warning's text: ") + text;
        return false;
    }
    told->percent = match.captured(1).toInt();
    told->used = secondsOf(match.captured(2));
    told->allowed = secondsOf(match.captured(3));
    // The fourth figure is derived from the two before it, so it is checked here and not kept in
    // `told`.
    const qint64 left = secondsOf(match.captured(4));
    const QString end = allowance::periodEndText(allowance::billingPeriod(ResetDay, QDateTime::currentDateTime()));
    // Once more is used than allowed, the text must say 0 left, not a negative time.
    if (left != std::max<qint64>(0, told->allowed - told->used) || match.captured(5) != end) {
        *why = QStringLiteral("the figures do not add up, or the period does not end on %1: %2").arg(end, text);
        return false;
    }
    return true;
}

QString stateFile(const TestEnv& env) {
    return env.settingsDir() + QStringLiteral("/allowance.state");
}

} // namespace

// Each test prepares a history and settings in a TestEnv of its own, starts the real program on
// them and compares what reaches the user with figures worked out beforehand. Files have to be in
// place before the start, and the state file is read after the program has ended. Tests that need
// a link, a bus or a display skip when it cannot be set up.
class TestAllowanceEndToEnd : public QObject {
    Q_OBJECT

    // A history at 79 % of forty hours, five seconds short of 80 %; a connection crosses 80 %,
    // then a lower allowance set while it runs brings 90 % near, and each is told once.
    void crossesEightyThenNinety(TestEnv& env, const QProcessEnvironment& environment,
                                 const std::function<QStringList()>& bodies) {
        // 115200 - 5 = 115195 seconds. The check below confirms that integer division still gives
        // 79, so the start alone must not warn and about five seconds of connection must.
        const qint64 history = FortyHours * 80 / 100 - 5;
        QCOMPARE(history * 100 / FortyHours, 79);
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), historyOf(history));
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), allowanceIni(QStringLiteral("40:00:00")));

        QProcess program;
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        // The appearance of this file serves as the sign that the program is up. The second waited
        // after it gives a wrong early warning time to arrive before the list is checked for being
        // empty.
        QVERIFY(waitFor([&] { return QFile::exists(env.settingsDir() + QStringLiteral("/registry.txt")); }));
        QTest::qWait(1000);
        QVERIFY2(bodies().isEmpty(), qPrintable(bodies().join('\n')));

        QString why;
        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why), qPrintable(why));
        QVERIFY2(ppp0.setUp(&why), qPrintable(why));
        // Started right after the link is up, so it approximates the length of the connection the
        // program is timing; the lowered limit below is worked out from it.
        QElapsedTimer held;
        held.start();
        QVERIFY2(waitFor([&] { return !bodies().isEmpty(); }, 20000), "no warning at 80 %");
        QCOMPARE(bodies().size(), 1);
        Told told;
        QVERIFY2(readWarning(bodies().at(0), &told, &why), qPrintable(why));
        QCOMPARE(told.percent, 80);
        QCOMPARE(told.allowed, FortyHours);
        // The warning may come up to two seconds after the threshold: 115200 to 115202 seconds are
        // accepted.
        QVERIFY2(told.used >= FortyHours * 80 / 100 && told.used <= FortyHours * 80 / 100 + 2,
                 qPrintable(bodies().at(0)));
        // The last digit is left open for the same two seconds, 32:00:00 to 32:00:02.
        QVERIFY2(bodies().at(0).startsWith(QStringLiteral("Time allowance 80 % used: 32:00:0")),
                 qPrintable(bodies().at(0)));
        // The connection goes on past 80 %, and the share must not be told again with each further
        // second.
        QTest::qWait(1500);
        QCOMPARE(bodies().size(), 1);

        // Lowered while it runs: 90 % of the new allowance lies some seconds ahead.
        const qint64 usedNow = history + held.elapsed() / 1000;
        // Puts 90 % at least six seconds ahead. With 115204 s used, 115210 / 0.9 is rounded up to
        // 128012 s, 90 % of which is 115210.8 s. Use is then just below 90 %, and 80 % has already
        // been told, so the next warning has to be the one for 90 %.
        const qint64 lowered = qint64(std::ceil(double(usedNow + 6) / 0.9));
        // Written while the program runs and without a restart, so the warning at 90 % also shows
        // that the new limit was picked up.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), allowanceIni(hms(lowered)));
        QVERIFY2(waitFor([&] { return bodies().size() >= 2; }, 20000), "no warning at 90 % of the new allowance");
        QVERIFY2(readWarning(bodies().at(1), &told, &why), qPrintable(why));
        QCOMPARE(told.percent, 90);
        QCOMPARE(told.allowed, lowered);
        // Compared in integers to avoid rounding. For 128012 s the lower bound asks for at least
        // 115211 s; (1152108 + 9) / 10 rounds the threshold up to the same 115211, and two seconds
        // of delay are allowed on top.
        QVERIFY2(told.used * 10 >= lowered * 9 && told.used <= (lowered * 9 + 9) / 10 + 2, qPrintable(bodies().at(1)));

        // No share twice: not while it runs, not at its end, not at the next start.
        QTest::qWait(2000);
        // Ends the connection. The history file growing beyond its prepared size shows that the
        // line of this connection has been written, and only then is the list checked for a
        // repeated share.
        ppp0.closeCarrier();
        QVERIFY(waitFor(
            [&] { return QFile(env.workDir() + QStringLiteral("/Monitor.log")).size() > historyOf(history).size(); }));
        QTest::qWait(1000);
        QCOMPARE(bodies().size(), 2);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        // Read after the program has ended. Both shares have to be stored here, since the second
        // start below has nothing else to tell it that they were announced.
        const QByteArray state = TestEnv::read(stateFile(env));
        QVERIFY2(state.contains("Time=80, 90"), state.constData());
        // The settings file keeps the section; only the design's keys were written to it.
        QVERIFY(TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini")).contains("[Allowance]"));

        // The same folders again: the history is now beyond 90 % of the lowered limit, so without
        // the stored shares this start would warn at once.
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        QTest::qWait(2500);
        QCOMPARE(bodies().size(), 2);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
    }

private Q_SLOTS:
    void warnsOnceAShareThroughTheNotificationService() {
        QString why;
        // Comes before anything is started, because child processes inherit the namespaces their
        // parent has at that time. A machine that does not permit it skips the test instead of
        // failing it.
        if (!TunLink::enterPrivateLinkNamespace(&why))
            QSKIP(qPrintable(why));
        PrivateDisplay bus;
        // An empty list lets the bus start no service by itself, so an installed notification
        // daemon cannot take the place of the test's own. It has to be set before the bus starts.
        bus.onlyServices({});
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        NotificationService service;
        QVERIFY2(service.start(bus.sessionBus(), &why), qPrintable(why));
        TestEnv env;
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        crossesEightyThenNinety(env, environment, [&service] { return service.bodies(); });
        // A failed check inside the helper returns from the helper alone, so the test has to ask
        // before it goes on.
        if (QTest::currentTestFailed())
            return;
        for (const NotificationService::Call& call : service.calls()) {
            QCOMPARE(call.appName, QStringLiteral("Konnarit"));
            // Urgency 1 is the normal level of desktop notifications.
            QCOMPARE(call.urgency, 1);
        }
    }

    void warnsThroughTheRealNotificationDaemon() {
        QString why;
        // Both are needed: the daemon shows the messages, and its control program reads them back.
        if (QStandardPaths::findExecutable(QStringLiteral("dunst")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("dunstctl")).isEmpty())
            QSKIP("dunst is not installed (./test installs it)");
        if (!TunLink::enterPrivateLinkNamespace(&why))
            QSKIP(qPrintable(why));
        PrivateDisplay display;
        display.onlyServices({});
        if (!display.startSessionBus(&why) || !display.start(&why, {false, false}))
            QSKIP(qPrintable(why));
        TestEnv env;
        // The daemon with its packaged settings, on the private display and bus.
        QProcessEnvironment daemonEnvironment = display.environment();
        // A folder inside the test's home that is not filled here, so the settings of whoever runs
        // the test play no part.
        daemonEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.home() + QStringLiteral("/dunst-config"));
        QProcess dunst;
        dunst.setProcessEnvironment(daemonEnvironment);
        dunst.start(QStringLiteral("dunst"), {});
        // Runs one command and waits for it. A non-zero exit gives an empty answer, which the wait
        // below takes as "not up yet".
        const auto dunstctl = [&daemonEnvironment](const QStringList& arguments) {
            QProcess ctl;
            ctl.setProcessEnvironment(daemonEnvironment);
            ctl.start(QStringLiteral("dunstctl"), arguments);
            ctl.waitForFinished(5000);
            return ctl.exitCode() == 0 ? ctl.readAllStandardOutput() : QByteArray();
        };
        QVERIFY2(waitFor([&] { return !dunstctl({QStringLiteral("is-paused")}).isEmpty(); }), "dunst did not start");
        // What the daemon showed, read back from its history once it is closed.
        const auto bodies = [&dunstctl] {
            // Asking has a side effect: whatever is on show is closed first, as only closed
            // messages are in the history. Messages closed by earlier calls stay listed there, so
            // the list grows as the helper expects.
            dunstctl({QStringLiteral("close-all")});
            // The history is an array within the array "data". If the answer does not parse, each
            // step yields an empty value and the result is an empty list.
            const QJsonArray shown = QJsonDocument::fromJson(dunstctl({QStringLiteral("history")}))
                                         .object()
                                         .value("data")
                                         .toArray()
                                         .at(0)
                                         .toArray();
            QStringList list;
            // The daemon lists the newest message first; prepending turns the order round, so
            // at(0) is the 80 % warning and at(1) the one for 90 %.
            for (const QJsonValue& notification : shown)
                list.prepend(notification.toObject().value("body").toObject().value("data").toString());
            return list;
        };
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), display.sessionBus());
        crossesEightyThenNinety(env, environment, bodies);
        dunst.terminate();
        dunst.waitForFinished(3000);
    }

    // The data limit bills bytes: a history whose usage lies at 79 % of 100 kB, a tun connection
    // whose bytes cross 80 % while it runs (read from the link's counters), then 90 % with the
    // bytes of its end, as its usage line records them.
    void warnsOnBytesCrossingADataAllowance() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            QSKIP(qPrintable(why));
        // With IPv6 on, the kernel sends packets of its own over a new link, and the exact byte
        // figures below would no longer hold.
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
        PrivateDisplay bus;
        bus.onlyServices({});
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        NotificationService service;
        QVERIFY2(service.start(bus.sessionBus(), &why), qPrintable(why));
        TestEnv env;
        // One hour fits in a single line, so the one usage line below covers the whole history.
        const QByteArray history = historyOf(3600);
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), history);
        // A usage line is tied to its history line by this key, which is why it is computed from
        // the very bytes written to the history.
        const QByteArray key = usage::lineKey(history::decodeLines(history).first().toUtf8()).toByteArray();
        // 70000 + 9000 = 79000 bytes, 79 % of the 100000 that 100k stands for, so the start must
        // stay silent.
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.usage"), key + "  70000  9000\r\n");
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       QStringLiteral("[Allowance]\r\nData=100k\r\nResetDay=%1\r\n").arg(ResetDay).toUtf8());
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        QProcess program;
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        QVERIFY(waitFor([&] { return QFile::exists(env.settingsDir() + QStringLiteral("/registry.txt")); }));
        QTest::qWait(1000);
        QVERIFY2(service.bodies().isEmpty(), qPrintable(service.bodies().join('\n')));

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why), qPrintable(why));
        QVERIFY2(ppp0.setUp(&why), qPrintable(why));
        // Gives the program time to notice the connection before its first bytes arrive.
        QTest::qWait(1000);
        // 79000 + 1500 = 80500 bytes, just over 80 %.
        QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(1500), &why), qPrintable(why));
        const QString end = allowance::periodEndText(allowance::billingPeriod(ResetDay, QDateTime::currentDateTime()));
        // The counters are read every ten seconds while a data limit is set.
        QVERIFY2(waitFor([&] { return !service.bodies().isEmpty(); }, 25000), "no warning at 80 %");
        // Bytes do not depend on timing as seconds do, so the whole text can be compared.
        QCOMPARE(service.bodies(),
                 QStringList{QStringLiteral("Data allowance 80 % used: 80.5 kB of 100 kB, 19.5 kB left until ") + end});

        // 8 * 1250 = 10000 bytes more bring the total to 90500, over 90 %.
        for (int i = 0; i < 8; ++i)
            QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(1250), &why), qPrintable(why));
        QTest::qWait(500);
        ppp0.closeCarrier();
        // The half second above and this limit of five seconds together stay below the ten seconds
        // between two readings, so the warning has to come from the end of the connection and not
        // from the next reading.
        QVERIFY2(waitFor([&] { return service.bodies().size() >= 2; }, 5000), "no warning at 90 % at the end");
        QCOMPARE(service.bodies().at(1),
                 QStringLiteral("Data allowance 90 % used: 90.5 kB of 100 kB, 9.50 kB left until ") + end);
        // The summary names the event, not just the program.
        QCOMPARE(service.calls().at(0).summary, QStringLiteral("Data allowance 80 % used"));
        QCOMPARE(service.calls().at(1).summary, QStringLiteral("Data allowance 90 % used"));
        // 1500 + 10000 = 11500 bytes in one direction and none in the other, recorded as the last
        // usage line.
        QVERIFY(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.usage")).endsWith("  11500  0\r\n"));
        QTest::qWait(1000);
        QCOMPARE(service.bodies().size(), 2);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray state = TestEnv::read(stateFile(env));
        QVERIFY2(state.contains("Data=80, 90"), state.constData());
    }

    // Reached while the program was not running: told once at its start. A bad value is named
    // once, on the standard error and in a notification, and the rest still works.
    void toldAtTheStartAndBadValuesNamedOnce() {
        // No link is needed: 85 % of forty hours, 34:00:00, already stands in the history, and no
        // connection runs that could move the figures.
        QString why;
        PrivateDisplay bus;
        bus.onlyServices({});
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        NotificationService service;
        QVERIFY2(service.start(bus.sessionBus(), &why), qPrintable(why));
        TestEnv env;
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), historyOf(FortyHours * 85 / 100));
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), allowanceIni(QStringLiteral("40:00:00")));
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        QProcess program;
        // Separate channels keep the standard error readable for the count at the end.
        QVERIFY(env.startProgram(program, environment, QProcess::SeparateChannels));
        QVERIFY2(waitFor([&] { return !service.calls().isEmpty(); }), "nothing told at the start");
        QTest::qWait(1000);
        // The share told is the highest one reached, 80 %, while the figures give the actual use;
        // the list must hold this one message.
        QCOMPARE(
            service.bodies(),
            QStringList{QStringLiteral("Time allowance 80 % used: 34:00:00 of 40:00:00, 6:00:00 left until ") +
                        allowance::periodEndText(allowance::billingPeriod(ResetDay, QDateTime::currentDateTime()))});

        const QString bad = QStringLiteral(
            "Monitor.ini, [Allowance] Data = \"10 gigs\": not a number of bytes such as 10G, 750M or 123456789; the "
            "data limit is off.");
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       allowanceIni(QStringLiteral("40:00:00"), QStringLiteral("Data=10 gigs\r\n")));
        QVERIFY2(waitFor([&] { return service.calls().size() >= 2; }), "the bad value was not named");
        QCOMPARE(service.bodies().at(1), bad);
        // Written again, still bad: not named again. The time limit still works: 90 % comes.
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       allowanceIni(QStringLiteral("37:00:00"), QStringLiteral("Data=10 gigs\r\n")));
        // 122400 of 133200 seconds is 91.9 %, so the share of 90 % is due at once. That the third
        // message is this warning shows the bad value was not named again in between.
        QVERIFY2(waitFor([&] { return service.calls().size() >= 3; }), "the new time limit did not take effect");
        QVERIFY2(service.bodies().at(2).startsWith(QStringLiteral("Time allowance 90 % used: 34:00:00 of 37:00:00")),
                 qPrintable(service.bodies().at(2)));
        QTest::qWait(1000);
        QCOMPARE(service.calls().size(), 3);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        // The settings were written twice with the bad value, yet it may stand on the standard
        // error just once.
        QCOMPARE(errors.count(bad), 1);
    }

    // A named plan in the real program: its warning read back from the notification service with
    // the plan's name in the summary, and the plan with its use and cost on the bus, as
    // `konnarit status` lists it.
    void aNamedPlanWarnsByItsNameAndIsListedOnTheBus() {
        QString why;
        PrivateDisplay bus;
        bus.onlyServices({});
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        NotificationService service;
        QVERIFY2(service.start(bus.sessionBus(), &why), qPrintable(why));
        TestEnv env;
        // 34 hours again, over 80 % of the plan's limit from the start.
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), historyOf(FortyHours * 85 / 100));
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       QStringLiteral("[Allowance Vodafone DE]\r\nMatch=ppp*\r\nTime=40:00:00\r\nResetDay=%1\r\n"
                                      "Currency=EUR\r\nPerMinute=0.01\r\n")
                           .arg(ResetDay)
                           .toUtf8());
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        QProcess program;
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        QVERIFY2(waitFor([&] { return !service.calls().isEmpty(); }), "nothing told at the start");
        const QString end = allowance::periodEndText(allowance::billingPeriod(ResetDay, QDateTime::currentDateTime()));
        QCOMPARE(service.calls().at(0).summary, QStringLiteral("Vodafone DE: 80 % of the time used"));
        QCOMPARE(service.bodies().at(0),
                 QStringLiteral("Vodafone DE: 80 % of the time used, 34:00:00 of 40:00:00, 6:00:00 left until ") + end);

        // Starts the program a second time with `status` while the first instance runs. It gets
        // the same environment and so the same private bus, through which the figures come.
        const auto status = [&](const QStringList& arguments) {
            QProcess once;
            once.setProcessEnvironment(environment);
            once.start(TestEnv::programPath(), QStringList{QStringLiteral("status")} + arguments);
            once.waitForFinished(10000);
            return QString::fromUtf8(once.readAllStandardOutput());
        };
        // 34 hours at a cent a minute: 20.40 EUR.
        const QJsonObject json =
            QJsonDocument::fromJson(status({QStringLiteral("--format"), QStringLiteral("json")}).toUtf8()).object();
        const QJsonArray plans = json.value(QStringLiteral("Plans")).toArray();
        QCOMPARE(plans.size(), 1);
        const QJsonObject plan = plans.first().toObject();
        QCOMPARE(plan.value(QStringLiteral("Name")).toString(), QStringLiteral("Vodafone DE"));
        // 144000 * 85 / 100 = 122400 seconds, exact because no connection is running.
        QCOMPARE(plan.value(QStringLiteral("PeriodSeconds")).toInteger(), FortyHours * 85 / 100);
        QCOMPARE(plan.value(QStringLiteral("AllowanceSeconds")).toInteger(), FortyHours);
        // The cost is given in hundredths: 34 * 60 = 2040 minutes at 0.01 make 20.40, shown as
        // 2040.
        QCOMPARE(plan.value(QStringLiteral("PeriodCost")).toInteger(), 2040);
        QCOMPARE(plan.value(QStringLiteral("Currency")).toString(), QStringLiteral("EUR"));
        // The projection depends on how far the period has run on the day of the test, so it is
        // just held against the cost so far.
        QVERIFY(plan.value(QStringLiteral("ProjectedCost")).toInteger() >= 2040);
        // Without [Allowance] the figures of the whole line stay 0, as they always were.
        QCOMPARE(json.value(QStringLiteral("AllowanceSeconds")).toInteger(), 0);
        const QString line = status({});
        QVERIFY2(line.contains(QStringLiteral("Vodafone DE: 34:00:00 of 40:00:00, 20.40 EUR")), qPrintable(line));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // A named plan keeps its told shares in a section under its own name.
        QVERIFY(TestEnv::read(stateFile(env)).contains("[Told Vodafone DE]"));
    }

    // No notification service and no tray: nobody sees a warning, so it goes to standard error and
    // stays due (allowance.state used to mark it told, and it was never seen); the next start
    // with a service tells it, the two limits' warnings due at once as one message.
    void warningNobodySawStaysDue() {
        QString why;
        PrivateDisplay bus;
        bus.onlyServices({});
        if (!bus.startSessionBus(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        const QByteArray log = historyOf(FortyHours * 85 / 100);
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), log);
        // The history has two lines, of 20 and 14 hours; the usage is tied to the first, and the
        // second has none.
        const QByteArray key = usage::lineKey(history::HistoryLineList::fromFileBytes(log).bytesAt(0)).toByteArray();
        // 90000 + 5000 = 95000 bytes, 95 % of the data limit, while the time stands at 85 %. Both
        // limits are therefore due at the start, with different shares.
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.usage"), key + "  90000  5000\r\n");
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       allowanceIni(QStringLiteral("40:00:00"), QStringLiteral("Data=100k\r\n")));
        const QString end = allowance::periodEndText(allowance::billingPeriod(ResetDay, QDateTime::currentDateTime()));
        const QString time =
            QStringLiteral("Time allowance 80 % used: 34:00:00 of 40:00:00, 6:00:00 left until ") + end;
        const QString data = QStringLiteral("Data allowance 90 % used: 95.0 kB of 100 kB, 5.00 kB left until ") + end;

        QProcess program;
        // The address of the private bus is not passed on here, unlike at the second start below.
        QVERIFY(env.startProgram(program, env.programEnvironment(), QProcess::SeparateChannels));
        QString errors;
        QVERIFY2(waitFor(
                     [&] {
                         // Each read takes the output out of the process, so it is collected
                         // across the polls; the two texts may arrive in different reads.
                         errors += QString::fromUtf8(program.readAllStandardError());
                         return errors.contains(time) && errors.contains(data);
                     },
                     20000),
                 qPrintable(errors));
        QTest::qWait(1000);
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        // Picks up what was written after the last poll, so a repetition just before the end is
        // counted too.
        errors += QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(errors.count(time), 1);
        QCOMPARE(errors.count(data), 1);
        // The time warning went to the standard error alone, so its share must not be stored as
        // told.
        QVERIFY2(!TestEnv::read(stateFile(env)).contains("Time=80"), TestEnv::read(stateFile(env)).constData());

        // Started only now, between the two runs, on the bus that has been up since the beginning.
        NotificationService service;
        QVERIFY2(service.start(bus.sessionBus(), &why), qPrintable(why));
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        QVERIFY(env.startProgram(program, environment, QProcess::SeparateChannels));
        QVERIFY2(waitFor([&] { return !service.calls().isEmpty(); }), "nothing told at the next start");
        QTest::qWait(1000);
        // One message with two lines, the time before the data.
        QCOMPARE(service.bodies(), QStringList{time + QLatin1Char('\n') + data});
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        const QByteArray state = TestEnv::read(stateFile(env));
        // Just 90 % was announced for the data, but 80 % is stored with it, so the lower share
        // that was passed at the same time does not come up later.
        QVERIFY2(state.contains("Time=80") && state.contains("Data=80, 90"), state.constData());
    }

    // With no notification service on the bus, the tray shows the message; a screen reader reads it.
    void trayMessageWithoutANotificationService() {
        QString why;
        PrivateDisplay display;
        // The accessibility bus only: no notification daemon installed here may start.
        display.onlyServices({QStringLiteral("org.a11y.Bus.service")});
        if (!display.start(&why) || !display.startAccessibility(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        // 38 of 40 hours, 95 %, so the share to be told is 90 %.
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), historyOf(FortyHours * 95 / 100));
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), allowanceIni(QStringLiteral("40:00:00")));
        QProcess program;
        QVERIFY(env.startProgram(program, env.programEnvironment(display.environment()), QProcess::ForwardedChannels));
        const QString text = QStringLiteral("Time allowance 90 % used: 38:00:00 of 40:00:00, 2:00:00 left until ") +
                             allowance::periodEndText(allowance::billingPeriod(ResetDay, QDateTime::currentDateTime()));
        QString tree;
        const bool shown = waitFor(
            [&] {
                // The last tree read is kept outside the lambda, so a failure can print what the
                // screen reader would have found.
                tree = display.accessibleTree();
                return tree.contains(text);
            },
            20000);
        // The program is ended before the check, since a failed QVERIFY leaves the function at
        // once.
        program.terminate();
        program.waitForFinished(10000);
        QVERIFY2(shown, qPrintable(tree));
    }
};

// The test itself opens no window; the display it needs belongs to the programs it starts, so a
// core application is enough.
QTEST_GUILESS_MAIN(TestAllowanceEndToEnd)
#include "tst_AllowanceEndToEnd.moc"
