// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFixture.h"

#include "support/FileSizeLimit.h"
#include "support/HiveTotal.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace platform::tapi;
using platform::MessageBox;

// What the main window shows of the recorder's accounting: the History command greyed while a
// connection is timed, the tray icon set back at its end, the status text, the recorder's
// problems in boxes, and the end of the window ending the connection. What is counted and written
// is the recorder's (tests/recorder).
class TestAccounting : public QObject {
    Q_OBJECT

private:
    // One whole connection on call 1, from the fixture's clock to `day` h:m:s.
    static void connection(MonitorFixture& m, int day, int h, int mi, int s) {
        m.callState(1, LINECALLSTATE_CONNECTED);
        // The time is absolute, so the length depends on where the clock stood at the connected
        // report. From 14:03:27, connection(m, 12, 14, 4, 27) lasts 60 seconds.
        m.setTime(day, h, mi, s);
        m.callState(1, LINECALLSTATE_IDLE);
    }

private Q_SLOTS:
    void windowFollowsTheConnection_data() {
        QTest::addColumn<bool>("timing");
        QTest::addColumn<bool>("historyWhileConnected");
        QTest::addColumn<int>("iconFrame"); // after the end
        QTest::newRow("timed: History greyed, the icon set back") << true << false << 2;
        QTest::newRow("timing off: nothing changes") << false << true << 1;
    }
    void windowFollowsTheConnection() {
        QFETCH(bool, timing);
        QFETCH(bool, historyWhileConnected);
        QFETCH(int, iconFrame);
        MonitorFixture m;
        if (!timing) {
            QDir().mkpath(m.env.settingsDir());
            TestEnv::write(m.iniPath(), "[Connections]\nAllRas=0\n");
        }
        MonitorFixture::connections() = {QStringLiteral("Office")};
        TForm1* form = m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(form->History1->isEnabled(), historyWhileConnected);
        QCOMPARE(m.status(), QStringLiteral("Logging: "));
        QCOMPARE(form->ConnectionName(), timing ? QStringLiteral("Office") : QString());
        m.setTime(12, 15, 10, 0);
        m.callState(1, LINECALLSTATE_IDLE);
        QVERIFY(form->History1->isEnabled());
        QCOMPARE(form->IconFrame, iconFrame);
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        QCOMPARE(form->HistoryLines().size(), timing ? 1 : 0);
        QVERIFY(m.boxes->takeShown().isEmpty());
    }

    // Exit or the close box while timed: the connection ends then, line and total, before the
    // settings are written. It used to leave both as they were.
    void closingWhileConnectedRecordsTheConnection() {
        MonitorFixture m;
        setHiveTotal(QStringLiteral("10"));
        MonitorFixture::connections() = {QStringLiteral("ppp0")};
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(12, 14, 3, 35);
        m.stop();
        // 14:03:27 to 14:03:35 is 8 seconds on top of the stored 10.
        QCOMPARE(hiveTotal(), 18);
        QCOMPARE(MonitorFixture::log(), QByteArray("12/09/1998 14:03:27  12/09/1998 14:03:35  00:00:08  ppp0\r\n"));
        QVERIFY(m.ini().contains("[Position]"));
        // Closing ends the timing, not the call itself: call 1 must not be deallocated.
        QVERIFY(!m.line->log().contains(QStringLiteral("lineDeallocateCall 1")));
        const QStringList journals = QDir(m.env.settingsDir()).entryList({QStringLiteral("*.journal")});
        QVERIFY2(journals.isEmpty(), qPrintable(journals.join(' ')));
    }

    // Exit while timed puts what the connection carried beside its line, as its link's end would.
    void exitPutsTheConnectionsBytesBesideItsLine() {
        MonitorFixture m;
        MonitorFixture::connections() = {QStringLiteral("ppp0")};
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.line->setCounters(1, {12'345, 678, 20, 10});
        m.setTime(12, 14, 3, 35);
        m.stop();
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")),
                 QByteArray("12/09/1998 14:03:27  12/09/1998 14:03:35  12345  678\r\n"));
    }

    // Faults: the error is shown once, after the line's message, and the connection goes on.

    void failedReloadAtTheStartIsShownAndTheConnectionTimed() {
        MonitorFixture m;
        TForm1* form = m.start();
        QDir().mkpath(QStringLiteral("Monitor.log")); // exists but cannot be read
        MonitorFixture::connections() = {QStringLiteral("ppp0")};
        m.callState(1, LINECALLSTATE_CONNECTED);
        const QStringList shown = m.boxes->takeShownTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QStringLiteral("Monitor.log")), qPrintable(shown.first()));
        QCOMPARE(m.status(), QStringLiteral("Logging: "));
        QVERIFY(!form->History1->isEnabled());
        QCOMPARE(form->ConnectionName(), QStringLiteral("ppp0"));
    }

    void failedSaveIsShownInABox_data() {
        QTest::addColumn<bool>("historyFull"); // else the hive
        QTest::addColumn<QString>("named");
        QTest::newRow("the history cannot be replaced") << true << "/Monitor.log\"";
        QTest::newRow("the hive cannot be replaced") << false << "registry.txt";
    }
    void failedSaveIsShownInABox() {
        QFETCH(bool, historyFull);
        QFETCH(QString, named);
        MonitorFixture m;
        TForm1* form = m.start();
        connection(m, 12, 14, 4, 27);
        {
            // Room for the hive and the old history, not for the history with a long new line; or
            // room for the history, not for the hive.
            const qint64 hive = QFileInfo(m.hivePath()).size();
            const qint64 room = historyFull ? qMax(hive, qint64(MonitorFixture::log().size())) + 10 : hive - 1;
            if (historyFull)
                MonitorFixture::connections() = {QString(400, QLatin1Char('x'))};
            FileSizeLimit full{rlim_t(room)};
            m.setTime(12, 15, 0, 0);
            connection(m, 12, 15, 0, 30);
        }
        const QStringList shown = m.boxes->takeShownTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(named), qPrintable(shown.first()));
        QCOMPARE(form->TotalSeconds(), 90); // the connection still counts
        QVERIFY(form->History1->isEnabled());
    }
};

QTEST_MAIN(TestAccounting)
#include "tst_Accounting.moc"
