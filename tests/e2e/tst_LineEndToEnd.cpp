// SPDX-License-Identifier: GPL-3.0-or-later
// The real program timing a real link: in a private network namespace a tun device named ppp0
// plays the modem's link, and the program records it as any connection.
#include "logic/history/HistoryFile.h"
#include "platform/storage/Registry.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

class TestLineEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void programTimesAPppLinkAndIgnoresOthers() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            QSKIP(qPrintable(why));

        TestEnv env;
        QProcess program;
        QVERIFY(env.startProgram(program, env.programEnvironment(), QProcess::ForwardedChannels));
        // The running total's key is created just before the line is opened.
        const QString hive = env.settingsDir() + QStringLiteral("/registry.txt");
        QVERIFY(waitFor([&] { return QFile::exists(hive); }, 10000));
        QTest::qWait(500);

        // A link the default patterns do not name is no connection.
        {
            TunLink other("tun5");
            QVERIFY2(other.create(&why), qPrintable(why));
            QVERIFY2(other.setUp(&why), qPrintable(why));
            QTest::qWait(1000);
            other.closeCarrier();
        }
        QTest::qWait(500);
        QVERIFY(!QFile::exists(env.workDir() + QStringLiteral("/Monitor.log")));

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why), qPrintable(why));
        QTest::qWait(300);
        QElapsedTimer held;
        QVERIFY2(ppp0.setUp(&why), qPrintable(why));
        held.start();
        QTest::qWait(3200);
        ppp0.closeCarrier(); // the carrier goes and the link with it
        const qint64 heldSeconds = held.elapsed() / 1000;

        const QString log = env.workDir() + QStringLiteral("/Monitor.log");
        QVERIFY(waitFor([&] { return QFile::exists(log); }, 5000));
        const QStringList lines = history::decodeLines(TestEnv::read(log));
        QCOMPARE(lines.size(), 1);
        const history::HistoryFields fields = history::splitHistoryLine(lines.first());
        QCOMPARE(fields.connection, QStringLiteral("ppp0"));
        const QStringList hms = fields.duration.split(QLatin1Char(':'));
        QCOMPARE(hms.size(), 3);
        const int seconds = hms.at(0).toInt() * 3600 + hms.at(1).toInt() * 60 + hms.at(2).toInt();
        QVERIFY2(qAbs(seconds - heldSeconds) <= 1,
                 qPrintable(QStringLiteral("%1 s recorded, %2 s held").arg(seconds).arg(heldSeconds)));

        platform::Registry registry;
        QVERIFY(registry.openKey(QStringLiteral("\\Tavq001\\Identification"), false));
        const int total = registry.readString(QStringLiteral("Total")).toInt();
        QVERIFY2(total == seconds || total == seconds - 1, qPrintable(QString::number(total)));

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFile::exists(env.settingsDir() + QStringLiteral("/Monitor.ini")));
    }
};

QTEST_GUILESS_MAIN(TestLineEndToEnd)
#include "tst_LineEndToEnd.moc"
