// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a real NetworkManager: in the private network of tests/support/nm-sandbox a
// metered connection on a veth pair comes up and goes down, and the program records it by its
// name with the exact bytes of the test's frames; an unmetered one is not recorded.
#include "logic/history/HistoryFile.h"
#include "logic/usage/UsageFile.h"
#include "support/NmSandbox.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

class tst_ManagerEndToEnd : public QObject {
    Q_OBJECT

    static bool nmcli(const QStringList& arguments) {
        QString why;
        if (NmSandbox::run(QStringLiteral("nmcli"), arguments, &why))
            return true;
        qWarning("%s", qPrintable(why));
        return false;
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QString why = NmSandbox::whyNot(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QString why;
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));
    }

    void aMeteredConnectionIsRecordedByItsName() {
        QString why;
        QVERIFY2(NmSandbox::makeVeth("veth0", "veth1", &why), qPrintable(why));
        QVERIFY2(NmSandbox::makeVeth("veth2", "veth3", &why), qPrintable(why));
        QVERIFY2(NmSandbox::addConnection(QStringLiteral("Phone hotspot"), "veth0", QStringLiteral("yes"), &why),
                 qPrintable(why));
        QVERIFY2(NmSandbox::addConnection(QStringLiteral("Office"), "veth2", QStringLiteral("no"), &why),
                 qPrintable(why));

        TestEnv env;
        // A session bus of the test's own, to read the program's status text from.
        PrivateDisplay bus;
        QVERIFY2(bus.startSessionBus(&why), qPrintable(why));
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        const auto statusText = [&environment] {
            QProcess status;
            status.setProcessEnvironment(environment);
            status.start(TestEnv::programPath(), {QStringLiteral("status")});
            status.waitForFinished(10000);
            return QString::fromUtf8(status.readAllStandardOutput());
        };
        QProcess program;
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        const QString hive = env.settingsDir() + QStringLiteral("/registry.txt");
        QVERIFY(waitFor([&] { return QFile::exists(hive); }, 10000));
        QTest::qWait(500);

        // Not metered: not the line's.
        QVERIFY(nmcli({"connection", "up", "Office"}));
        QVERIFY2(NmSandbox::sendFrames("veth3", {500}, &why), qPrintable(why));
        QTest::qWait(1000);
        QVERIFY(nmcli({"connection", "down", "Office"}));

        QElapsedTimer held;
        QVERIFY(nmcli({"connection", "up", "Phone hotspot"}));
        held.start();
        QVERIFY2(waitFor([&] { return statusText().startsWith(QLatin1String("Logging: Phone hotspot  ")); }),
                 qPrintable(statusText()));
        QVERIFY2(NmSandbox::sendFrames("veth1", {1514, 60, 999}, &why), qPrintable(why)); // received
        QVERIFY2(NmSandbox::sendFrames("veth0", {400, 77}, &why), qPrintable(why));       // sent
        QTest::qWait(2200);
        QVERIFY(nmcli({"connection", "down", "Phone hotspot"}));
        const qint64 heldSeconds = held.elapsed() / 1000;
        // The veth stays up: what crosses it now is no connection's.
        QVERIFY2(NmSandbox::sendFrames("veth1", {1000}, &why), qPrintable(why));

        const QString usagePath = env.workDir() + QStringLiteral("/Monitor.usage");
        QVERIFY(waitFor([&] { return QFile::exists(usagePath); }, 10000));
        const QStringList lines = history::decodeLines(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")));
        QCOMPARE(lines.size(), 1);
        const history::HistoryFields fields = history::splitHistoryLine(lines.first());
        QCOMPARE(fields.connection, QStringLiteral("Phone hotspot"));
        const QStringList hms = fields.duration.split(QLatin1Char(':'));
        QCOMPARE(hms.size(), 3);
        const int seconds = hms.at(0).toInt() * 3600 + hms.at(1).toInt() * 60 + hms.at(2).toInt();
        QVERIFY2(qAbs(seconds - heldSeconds) <= 1,
                 qPrintable(QStringLiteral("%1 s recorded, %2 s held").arg(seconds).arg(heldSeconds)));
        const QByteArray expected = usage::lineKey(lines.first().toUtf8()).toByteArray() + "  2573  477\r\n";
        QCOMPARE(TestEnv::read(usagePath), expected);

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(TestEnv::read(usagePath), expected);
    }

    // A link a pattern names is up and timed under the kernel's name before the manager claims
    // it: from the claim on, the running connection is the manager's, so its line, its status
    // text and its name on the bus are the connection's Id, and it is still one connection.
    void aLinkTheManagerClaimsWhileTimedTakesItsName() {
        QString why;
        QVERIFY2(NmSandbox::makeVeth("tethr0", "tpeer0", &why), qPrintable(why));
        QVERIFY2(NmSandbox::addConnection(QStringLiteral("Claimed hotspot"), "tethr0", QStringLiteral("yes"), &why),
                 qPrintable(why));
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/telephony.ini"), "[Line]\nPatterns=tethr*\n");
        PrivateDisplay bus;
        QVERIFY2(bus.startSessionBus(&why), qPrintable(why));
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        const auto status = [&environment] {
            QProcess command;
            command.setProcessEnvironment(environment);
            command.start(TestEnv::programPath(), {QStringLiteral("status")});
            command.waitForFinished(10000);
            return QString::fromUtf8(command.readAllStandardOutput());
        };
        QProcess program;
        QVERIFY(env.startProgram(program, environment, QProcess::ForwardedChannels));
        QVERIFY2(waitFor([&] { return status().startsWith(QLatin1String("Logging: tethr0  ")); }),
                 qPrintable(status()));
        // A panel following the bus hears the new name as it changes.
        QProcess watch;
        watch.setProcessEnvironment(environment);
        watch.start(TestEnv::programPath(),
                    {QStringLiteral("status"), QStringLiteral("--watch"), QStringLiteral("--waybar")});
        QVERIFY(watch.waitForStarted());
        QByteArray watched;
        const auto panelShows = [&](const QByteArray& text) {
            watched += watch.readAllStandardOutput();
            return watched.contains("\"text\":\"" + text);
        };
        QVERIFY2(waitFor([&] { return panelShows("tethr0 "); }), watched.constData());

        QVERIFY(nmcli({"connection", "up", "Claimed hotspot"}));
        QVERIFY2(waitFor([&] { return status().startsWith(QLatin1String("Logging: Claimed hotspot  ")); }),
                 qPrintable(status()));
        QVERIFY2(waitFor([&] { return panelShows("Claimed hotspot "); }), watched.constData());
        QVERIFY2(NmSandbox::sendFrames("tpeer0", {700}, &why), qPrintable(why)); // received
        QVERIFY2(NmSandbox::sendFrames("tethr0", {90}, &why), qPrintable(why));  // sent
        QTest::qWait(1200);
        QVERIFY(nmcli({"connection", "down", "Claimed hotspot"}));

        const QString usagePath = env.workDir() + QStringLiteral("/Monitor.usage");
        QVERIFY(waitFor([&] { return QFile::exists(usagePath); }, 10000));
        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(watch.waitForFinished(5000));
        const QStringList lines = history::decodeLines(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(QLatin1String("Claimed hotspot")), qPrintable(lines.first()));
        QCOMPARE(history::splitHistoryLine(lines.first()).connection, QStringLiteral("Claimed hotspot"));
        QCOMPARE(TestEnv::read(usagePath), usage::lineKey(lines.first().toUtf8()).toByteArray() + "  700  90\r\n");
    }

    // The program ends and starts again while the manager keeps the connection up: the second
    // run goes on with it, its line starting where the first run's ended, and what crossed the
    // link between the runs is in the second line's usage. Brought down and up again between the
    // runs, the veth stays up and the kernel sees no change: the manager's new activation makes it
    // a new connection, timed and counted from the second run's sight of it.
    void aConnectionTheManagerKeepsSurvivesARestart_data() {
        QTest::addColumn<QByteArray>("veth");
        QTest::addColumn<QByteArray>("peer");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("activatedAgain");
        QTest::newRow("kept up") << QByteArray("veth4") << QByteArray("veth5") << "Hotspot kept" << false;
        QTest::newRow("activated again in between")
            << QByteArray("veth6") << QByteArray("veth7") << "Hotspot again" << true;
    }
    void aConnectionTheManagerKeepsSurvivesARestart() {
        QFETCH(QByteArray, veth);
        QFETCH(QByteArray, peer);
        QFETCH(QString, id);
        QFETCH(bool, activatedAgain);
        QString why;
        QVERIFY2(NmSandbox::makeVeth(veth, peer, &why), qPrintable(why));
        QVERIFY2(NmSandbox::addConnection(id, veth, QStringLiteral("yes"), &why), qPrintable(why));
        TestEnv env;
        PrivateDisplay bus;
        QVERIFY2(bus.startSessionBus(&why), qPrintable(why));
        QProcessEnvironment environment = env.programEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionBus());
        const auto logging = [&environment, &id] {
            QProcess status;
            status.setProcessEnvironment(environment);
            status.start(TestEnv::programPath(), {QStringLiteral("status")});
            status.waitForFinished(10000);
            return QString::fromUtf8(status.readAllStandardOutput()).startsWith(QStringLiteral("Logging: ") + id);
        };
        const auto run = [&](const std::vector<int>& received, const std::vector<int>& sent) {
            QProcess program;
            if (!env.startProgram(program, environment, QProcess::ForwardedChannels))
                return false;
            const bool logged = waitFor(logging, 15000) && NmSandbox::sendFrames(peer, received, &why) &&
                                NmSandbox::sendFrames(veth, sent, &why);
            QTest::qWait(1200);
            program.terminate();
            return program.waitForFinished(10000) && program.exitCode() == 0 && logged;
        };

        QVERIFY(nmcli({"connection", "up", id}));
        QVERIFY2(run({1000}, {200}), qPrintable(why));
        // Between the runs: the link carries on, and nobody times it.
        QVERIFY2(NmSandbox::sendFrames(peer, {700}, &why) && NmSandbox::sendFrames(veth, {90}, &why), qPrintable(why));
        if (activatedAgain) {
            QVERIFY(nmcli({"connection", "down", id}));
            QVERIFY(nmcli({"connection", "up", id}));
        }
        QTest::qWait(1100);
        QVERIFY2(run({333}, {66}), qPrintable(why));
        QVERIFY(nmcli({"connection", "down", id}));

        const QStringList lines = history::decodeLines(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")));
        QCOMPARE(lines.size(), 2);
        const history::HistoryFields first = history::splitHistoryLine(lines.first());
        const history::HistoryFields second = history::splitHistoryLine(lines.last());
        QCOMPARE(second.connection, id);
        if (activatedAgain)
            QVERIFY2(second.start != first.end, qPrintable(lines.join(QLatin1Char('\n'))));
        else
            QCOMPARE(second.start, first.end);
        const QByteArray usage = TestEnv::read(env.workDir() + QStringLiteral("/Monitor.usage"));
        const QByteArray secondVolume = activatedAgain ? "  333  66\r\n" : "  1033  156\r\n";
        QCOMPARE(usage, usage::lineKey(lines.first().toUtf8()).toByteArray() + "  1000  200\r\n" +
                            usage::lineKey(lines.last().toUtf8()).toByteArray() + secondVolume);
    }
};

int main(int argc, char** argv) {
    return NmSandbox::main(argc, argv, [](int count, char** arguments) {
        QCoreApplication app(count, arguments);
        tst_ManagerEndToEnd test;
        return QTest::qExec(&test, count, arguments);
    });
}

#include "tst_ManagerEndToEnd.moc"
