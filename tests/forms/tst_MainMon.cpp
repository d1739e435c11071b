// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFixture.h"

#include "platform/Errors.h"

#include <QAction>
#include <QDir>
#include <QTest>

using platform::MessageBox;

// Start-up and shutdown of the real main window and its settings file.
class TestMainMon : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no settings file present, the form must come up on built-in defaults, and stopping it
    // must write those same values out. Of the four saved switches, AllRas is the one that starts
    // on.
    void firstRunWritesTheDefaults() {
        MonitorFixture m;
        TForm1* form = m.start();
        QCOMPARE(form->pos(), QPoint(510, 20));
        QCOMPARE(form->size(), QSize(220, 17));
        QCOMPARE(form->windowTitle(), QStringLiteral("Konnarit"));
        QVERIFY(form->windowFlags().testFlag(Qt::Tool));
        QVERIFY(!form->AlwaysonTop1->isChecked());
        QVERIFY(!form->Reduced1->isChecked());
        QVERIFY(!form->Total1->isChecked());
        QVERIFY(form->AllRas());
        QCOMPARE(form->toolTip(), QStringLiteral("by Orlanvo"));
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        QCOMPARE(form->TotalSeconds(), 0);
        // Must be checked before stop(): start-up alone does not create the settings file, so its
        // presence afterwards is the work of shutdown.
        QVERIFY(!QFile::exists(m.iniPath()));
        m.stop();
        QCOMPARE(m.ini(), QByteArray("[Position]\nLeft=510\nTop=20\n[Menu]\nAlwaysonTop=0\nReduced=0\nTotal=0\n"
                                     "[Connections]\nAllRas=1\n"));
        QVERIFY(m.boxes->takeShown().isEmpty());
    }

    // The last column is the whole file expected after shutdown, compared byte for byte. Sections
    // and keys already in the input keep their place, missing keys go to the end of their section,
    // and missing sections follow at the end in the order Position, Menu, Connections.
    void editedValuesAreReadAndWrittenBack_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("onTop");
        QTest::addColumn<bool>("allRas");
        QTest::addColumn<QByteArray>("written");
        // 0x1FE is 256 + 240 + 14 = 510, which equals the default Left and so could not prove that
        // hex is read. Top=0x1F gives 31 instead of the default 20, which does. Both are written
        // back in decimal.
        QTest::newRow("0x1FE, and 0x1F that is not the default")
            << QByteArray("[Position]\nLeft=0x1FE\nTop=0x1F\n") << QPoint(510, 31) << false << true
            << QByteArray("[Position]\nLeft=510\nTop=31\n[Menu]\nAlwaysonTop=0\n"
                          "Reduced=0\nTotal=0\n[Connections]\nAllRas=1\n");
        // Top is cut to 32767, and the cut value is what gets saved. Left=-3000 passes unchanged,
        // so a position is not pulled back onto the screen.
        QTest::newRow("far off the screen stays off it")
            << QByteArray("[Position]\nLeft=-3000\nTop=99999999\n") << QPoint(-3000, 32767) << false << true
            << QByteArray("[Position]\nLeft=-3000\nTop=32767\n[Menu]\nAlwaysonTop=0\n"
                          "Reduced=0\nTotal=0\n[Connections]\nAllRas=1\n");
        // A leading $ also marks hex. The input uses CRLF, and the lines added on saving must use
        // it too.
        QTest::newRow("$1FE and a negative top")
            << QByteArray("[Position]\r\nLeft=$1FE\r\nTop=-7\r\n") << QPoint(510, -7) << false << true
            << QByteArray("[Position]\r\nLeft=510\r\nTop=-7\r\n[Menu]\r\nAlwaysonTop=0\r\n"
                          "Reduced=0\r\nTotal=0\r\n[Connections]\r\nAllRas=1\r\n");
        // Trailing text spoils the whole number: the result is 510, not 300. The fallback is per
        // key, so Top=40 beside it is still used.
        QTest::newRow("300px gives the default")
            << QByteArray("[Position]\nLeft=300px\nTop=40\n") << QPoint(510, 40) << false << true
            << QByteArray("[Position]\nLeft=510\nTop=40\n[Menu]\nAlwaysonTop=0\nReduced=0\n"
                          "Total=0\n[Connections]\nAllRas=1\n");
        // The box is saved from its checked state, so the original 2 is lost and becomes 1.
        QTest::newRow("2 ticks, written back as 1")
            << QByteArray("[Menu]\nAlwaysonTop=2\n") << QPoint(510, 20) << true << true
            << QByteArray("[Menu]\nAlwaysonTop=1\nReduced=0\nTotal=0\n[Position]\nLeft=510\n"
                          "Top=20\n[Connections]\nAllRas=1\n");
        // Text that is not a number gives the default, which for AllRas is 1. The word false
        // therefore leaves it on, and the file is rewritten to say so.
        QTest::newRow("false does not convert")
            << QByteArray("[Connections]\nAllRas=false\n") << QPoint(510, 20) << false << true
            << QByteArray("[Connections]\nAllRas=1\n[Position]\nLeft=510\nTop=20\n[Menu]\n"
                          "AlwaysonTop=0\nReduced=0\nTotal=0\n");
        QTest::newRow("yes does not convert")
            << QByteArray("[Connections]\nAllRas=yes\n") << QPoint(510, 20) << false << true
            << QByteArray("[Connections]\nAllRas=1\n[Position]\nLeft=510\nTop=20\n[Menu]\n"
                          "AlwaysonTop=0\nReduced=0\nTotal=0\n");
        // The one row that expects AllRas off, showing that the stored value is used and not just
        // the default.
        QTest::newRow("AllRas 0 stays 0")
            << QByteArray("[Connections]\nAllRas=0\n") << QPoint(510, 20) << false << false
            << QByteArray("[Connections]\nAllRas=0\n[Position]\nLeft=510\nTop=20\n[Menu]\n"
                          "AlwaysonTop=0\nReduced=0\nTotal=0\n");
        // Colour and the section Mine are unknown to the form yet must stay where they are. Total
        // keeps its place, while AlwaysonTop and Reduced are added after it.
        QTest::newRow("a key of another name survives")
            << QByteArray("[Menu]\nColour=blue\nTotal=1\n[Mine]\nx=1\n") << QPoint(510, 20) << false << true
            << QByteArray(
                   "[Menu]\nColour=blue\nTotal=1\nAlwaysonTop=0\nReduced=0\n[Mine]\nx=1\n[Position]\nLeft=510\nTop=20\n"
                   "[Connections]\nAllRas=1\n");
    }
    void editedValuesAreReadAndWrittenBack() {
        QFETCH(QByteArray, ini);
        QFETCH(QPoint, pos);
        QFETCH(bool, onTop);
        QFETCH(bool, allRas);
        QFETCH(QByteArray, written);
        MonitorFixture m;
        QDir().mkpath(m.env.settingsDir());
        // The file has to be in place before start(), which reads it. Each data row gets its own
        // fixture, so nothing carries over from the row before.
        TestEnv::write(m.iniPath(), ini);
        TForm1* form = m.start();
        QCOMPARE(form->pos(), pos);
        QCOMPARE(form->AlwaysonTop1->isChecked(), onTop);
        QCOMPARE(form->AllRas(), allRas);
        m.stop();
        QCOMPARE(m.ini(), written);
    }

    void anEditWhileRunningIsOverwritten() {
        MonitorFixture m;
        m.start();
        QDir().mkpath(m.env.settingsDir());
        // Written after start(), so 5 and 6 never reach the form. On saving, the form's 100 and
        // 200 replace them, but Other survives, which means the save merges into the file as it is
        // then and not as it was at start-up.
        TestEnv::write(m.iniPath(), "[Position]\nLeft=5\nTop=6\n[Other]\nkeep=1\n");
        m.form->move(100, 200);
        m.stop();
        QCOMPARE(m.ini(),
                 QByteArray("[Position]\nLeft=100\nTop=200\n[Other]\nkeep=1\n[Menu]\nAlwaysonTop=0\nReduced=0\n"
                            "Total=0\n[Connections]\nAllRas=1\n"));
    }

    void hintComesFromTheFirstHistoryLine_data() {
        QTest::addColumn<QByteArray>("history");
        QTest::addColumn<QString>("hint");
        // The date reads day first: 03/05 is 3 May. The second line is a day later, so a hint
        // taken from the wrong line would show.
        QTest::newRow("3 May 1998") << QByteArray("03/05/1998 10:00:00  03/05/1998 11:00:00  01:00:00  Office\r\n"
                                                  "04/05/1998 10:00:00  04/05/1998 11:00:00  01:00:00  Office\r\n")
                                    << "Monitoring since 3rd May, 1998";
        // A midnight start has a date and no time, so the hint must need only the text before the
        // first blank. The day also checks the ending in 21st.
        QTest::newRow("started at midnight")
            << QByteArray("21/06/2001  21/06/2001 01:00:00  01:00:00  \r\n") << "Monitoring since 21st June, 2001";
        QTest::newRow("empty file") << QByteArray() << "by Orlanvo";
        // The second line begins with a good date, but it is not used as a substitute when the
        // first line fails.
        QTest::newRow("malformed first line")
            << QByteArray("garbage line\r\n03/05/1998 10:00:00  x  y  z\r\n") << "by Orlanvo";
        // The date itself is valid, but without a blank after it the line is not accepted.
        QTest::newRow("first line without a blank") << QByteArray("03/05/1998\r\n") << "by Orlanvo";
        QTest::newRow("empty first line") << QByteArray("\r\n03/05/1998 10:00:00  x\r\n") << "by Orlanvo";
    }
    void hintComesFromTheFirstHistoryLine() {
        QFETCH(QByteArray, history);
        QFETCH(QString, hint);
        MonitorFixture m;
        QDir().mkpath(m.env.settingsDir());
        // Both values differ from their defaults, 0 and 510, so the checks below can tell that the
        // settings were really loaded.
        TestEnv::write(m.iniPath(), "[Menu]\nTotal=1\n[Position]\nLeft=7\n");
        TestEnv::write(QStringLiteral("Monitor.log"), history);
        TForm1* form = m.start();
        QCOMPARE(form->toolTip(), hint);
        // Start-up went on whatever the history held.
        QVERIFY(form->Total1->isChecked());
        QCOMPARE(form->x(), 7);
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        QVERIFY(m.line->isOpen());
        QVERIFY(m.boxes->takeShown().isEmpty());
    }

    void unreadableHistoryIsReportedAndStartupGoesOn() {
        MonitorFixture m;
        // A directory with the log's name exists but cannot be read as a file, which forces the
        // read error.
        QDir().mkpath(QStringLiteral("Monitor.log"));
        TForm1* form = m.start();
        const QStringList shown = m.boxes->takeShownTexts();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QStringLiteral("Monitor.log")), qPrintable(shown.first()));
        QVERIFY(form->HistoryLines().isEmpty());
        QCOMPARE(form->toolTip(), QStringLiteral("by Orlanvo"));
        QCOMPARE(m.status(), QStringLiteral("Monitoring RAS"));
        QVERIFY(m.line->isOpen());
    }

    void historyLinesAreLoaded() {
        MonitorFixture m;
        // The lines end differently, one with CRLF and one with LF. Both endings are removed,
        // trailing blanks are kept, and the final newline adds no empty entry.
        TestEnv::write(QStringLiteral("Monitor.log"), "a  b  01:00:00  x\r\nc  d  00:00:01  \n");
        TForm1* form = m.start();
        QCOMPARE(form->HistoryLines(), (QStringList{"a  b  01:00:00  x", "c  d  00:00:01  "}));
    }

    void failedSettingsWriteIsReportedAndTheProgramEnds() {
        MonitorFixture m;
        m.start();
        // The settings folder's place is taken by a file: nothing can be written there.
        QVERIFY(QDir().rename(m.env.settingsDir(), m.env.home() + QStringLiteral("/aside")));
        TestEnv::write(m.env.settingsDir(), "in the way");
        m.stop();
        const QStringList shown = m.boxes->takeShownTexts();
        // One box for the whole save, not one for each value that could not be written.
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().contains(QStringLiteral("Monitor.ini")), qPrintable(shown.first()));
        // The line must still be shut down after the save has failed.
        QVERIFY(m.line->log().contains(QStringLiteral("lineShutdown")));
    }

    void durationConversionsReportFailure() {
        MonitorFixture m;
        TForm1* form = m.start();
        // 1 * 3600 + 2 * 60 + 3 = 3723 seconds. The check that follows shows no box came from this
        // call, so the one counted later belongs to the failing conversion.
        QCOMPARE(form->MonitorToInt(QStringLiteral("01:02:03")), 3723);
        QVERIFY(m.boxes->takeShown().isEmpty());
        // Three-digit hours are refused with -1 as well as a box, so callers can tell failure from
        // a real duration of 0.
        QCOMPARE(form->MonitorToInt(QStringLiteral("100:00:00")), -1);
        const auto shown = m.boxes->takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().text, QStringLiteral("Bad DateTime Format !"));
        QCOMPARE(shown.first().icon, MessageBox::Icon::Error);
        // 360000 / 3600 = 100 hours. This direction accepts what MonitorToInt refuses, so the two
        // are not inverses from 100 hours up.
        QCOMPARE(form->IntToMonitor(360000), QStringLiteral("100:00:00"));
    }
};

// Supplies main(), which runs the private slots as tests; a slot ending in _data only feeds the
// rows to the test of the same name. The moc include is needed because the Q_OBJECT class is
// defined in a source file.
QTEST_MAIN(TestMainMon)
#include "tst_MainMon.moc"
