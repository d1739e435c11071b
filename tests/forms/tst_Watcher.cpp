// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFixture.h"

#include <QTest>

using namespace platform::tapi;

// The call-state watcher as the main window shows it; the recorder's own tests follow the line.
class TestWatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void captionNamesTheCallingProgram_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("caption");
        QTest::newRow("named") << QByteArray("wvdial") << "Logging: wvdial";
        QTest::newRow("no name") << QByteArray() << "Logging: ";
        // A program's name comes from outside and could look like rich text. A label that detects
        // the format by itself would render it, so the test also checks that the format is fixed
        // to plain text.
        QTest::newRow("markup stays text") << QByteArray("<b>x</b>") << "Logging: <b>x</b>";
    }
    void captionNamesTheCallingProgram() {
        QFETCH(QByteArray, name);
        QFETCH(QString, caption);
        MonitorFixture m;
        m.line->setApplicationName(5, name);
        TForm1* form = m.start();
        m.callState(5, LINECALLSTATE_CONNECTED);
        QCOMPARE(m.status(), caption);
        QCOMPARE(form->Label1->textFormat(), Qt::PlainText);
    }

    // The window's end is the recorder's: its line closes, then shuts down.
    void stopClosesTheLineThenShutsDown() {
        MonitorFixture m;
        TForm1* form = m.start();
        QVERIFY(form->LineApp != 0);
        QVERIFY(form->LineHandle != 0);
        // Drops the entries from the start, so the comparison covers the stop alone. The line has
        // to be closed first, while the application handle it was opened under is still valid.
        m.line->clearLog();
        m.stop();
        QCOMPARE(m.line->log(), (QStringList{"lineClose", "lineShutdown"}));
    }
};

QTEST_MAIN(TestWatcher)
#include "tst_Watcher.moc"
