// SPDX-License-Identifier: GPL-3.0-or-later
// The real program counting what a real link carried: in a private network namespace a tun
// device named ppp0 plays the modem's link; what the test writes into it the kernel receives,
// and what it sends through the link and reads back the kernel has sent. With IPv6 off the
// kernel adds nothing of its own, so Monitor.usage must hold exactly those bytes.
#include "logic/history/HistoryFile.h"
#include "logic/usage/UsageFile.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QFile>
#include <QProcess>
#include <QTest>

class TestUsageEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aConnectionRecordsTheBytesThatCrossedItsLink_data() {
        QTest::addColumn<bool>("programEnds"); // else the link ends
        QTest::newRow("the link ends") << false;
        // The program's end records the connection still up, with what it carried so far.
        QTest::newRow("the program ends while it is up") << true;
    }
    void aConnectionRecordsTheBytesThatCrossedItsLink() {
        QFETCH(bool, programEnds);
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            QSKIP(qPrintable(why));
        QVERIFY2(TunLink::disableIpv6(&why), qPrintable(why));

        TestEnv env;
        // A connection recorded before, without a volume: its line stays as it is.
        const QByteArray older = "01/12/2026 10:00:00  01/12/2026 10:00:05  00:00:05  ppp0\r\n";
        TestEnv::write(QStringLiteral("Monitor.log"), older);
        QProcess program;
        QVERIFY(env.startProgram(program, env.programEnvironment(), QProcess::ForwardedChannels));
        const QString hive = env.settingsDir() + QStringLiteral("/registry.txt");
        QVERIFY(waitFor([&] { return QFile::exists(hive); }, 10000));
        QTest::qWait(500);

        TunLink ppp0("ppp0");
        QVERIFY2(ppp0.create(&why), qPrintable(why));
        QTest::qWait(300);
        QVERIFY2(ppp0.setUp(&why), qPrintable(why));
        QTest::qWait(1000);
        std::uint64_t received = 0;
        std::uint64_t sent = 0;
        for (int size : {84, 1500, 28, 576, 1000}) {
            QVERIFY2(ppp0.writePacket(TunLink::ipv4Packet(size), &why), qPrintable(why));
            received += std::uint64_t(size);
        }
        for (int size : {60, 1400, 333}) {
            QVERIFY2(ppp0.sendPacket(TunLink::ipv4Packet(size), &why), qPrintable(why));
            sent += std::uint64_t(size);
        }
        QTest::qWait(1200);
        const QString usagePath = env.workDir() + QStringLiteral("/Monitor.usage");
        if (programEnds) {
            program.terminate();
            QVERIFY(program.waitForFinished(10000));
            QCOMPARE(program.exitCode(), 0);
        } else {
            ppp0.closeCarrier(); // the carrier goes and the link with it
        }
        QVERIFY(waitFor([&] { return QFile::exists(usagePath); }, 5000));
        const QStringList lines = history::decodeLines(TestEnv::read(QStringLiteral("Monitor.log")));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first().toUtf8() + "\r\n", older);
        const QByteArray newLine = lines.last().toUtf8();
        const QByteArray expected = usage::lineKey(newLine).toByteArray() + "  " +
                                    QByteArray::number(quint64(received)) + "  " + QByteArray::number(quint64(sent)) +
                                    "\r\n";
        QCOMPARE(TestEnv::read(usagePath), expected);

        if (!programEnds) {
            program.terminate();
            QVERIFY(program.waitForFinished(10000));
            QCOMPARE(program.exitCode(), 0);
        }
        QCOMPARE(TestEnv::read(usagePath), expected);
    }
};

QTEST_GUILESS_MAIN(TestUsageEndToEnd)
#include "tst_UsageEndToEnd.moc"
