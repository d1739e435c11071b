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
};

int main(int argc, char** argv) {
    return NmSandbox::main(argc, argv, [](int count, char** arguments) {
        QCoreApplication app(count, arguments);
        tst_ManagerEndToEnd test;
        return QTest::qExec(&test, count, arguments);
    });
}

#include "tst_ManagerEndToEnd.moc"
