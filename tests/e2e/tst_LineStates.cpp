// SPDX-License-Identifier: GPL-3.0-or-later
// The line as a modem user meets it, in a private network namespace: a link that is idle when
// the program starts, and a short connection started the way pppd starts one.
#include "forms/MainMon.h"
#include "logic/history/HistoryFile.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"
#include "support/PrivateDisplay.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TestEnv.h"
#include "support/TunLink.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <initializer_list>
#include <memory>
#include <utility>

namespace {

// The machine's own line, with pppd's files looked for under `root`, and the window's boxes
// answered without a screen.
MonitorServices systemServices(const QString& root) {
    MonitorServices services = MonitorServices::system();
    services.boxes = std::make_shared<RecordingMessageBoxes>();
    services.telephony = platform::tapi::systemTelephony(root);
    services.ras = std::make_shared<platform::ras::Ras>(services.telephony, platform::ras::Ras::Names(), root);
    return services;
}

} // namespace

class TestLineStates : public QObject {
    Q_OBJECT

    QString m_skip;

private Q_SLOTS:
    void initTestCase() {
        QString why;
        if (!TunLink::enterPrivateLinkNamespace(&why))
            m_skip = why;
    }
    // The window's own status text, with the real line behind it.
    void aModemLinkDownAtStartIsIdle() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/telephony.ini"), "[Line]\nPatterns=ppp*, wwan*\n");
        QTemporaryDir noPppd;

        QString why;
        TunLink wwan0("wwan0");
        QVERIFY2(wwan0.create(&why), qPrintable(why));
        auto form = std::make_unique<TForm1>(systemServices(noPppd.path()));
        QTest::qWait(1000);
        QCOMPARE(form->Label1->text(), QStringLiteral("Monitoring RAS"));

        QVERIFY2(wwan0.setUp(&why), qPrintable(why));
        QVERIFY2(waitFor([&] { return form->Label1->text().startsWith(QStringLiteral("Logging: ")); }),
                 qPrintable(form->Label1->text()));
        wwan0.closeCarrier();
        QVERIFY2(waitFor([&] { return form->Label1->text() == QStringLiteral("Monitoring RAS"); }),
                 qPrintable(form->Label1->text()));
        QCOMPARE(history::splitHistoryLine(form->HistoryLines().value(0)).connection, QStringLiteral("wwan0"));
    }

    // The real program on a private display, its status read as a screen reader reads it.
    void theProgramShowsAModemLinkDownAtStartAsIdle() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        PrivateDisplay display;
        QString why;
        if (!display.start(&why) || !display.startAccessibility(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        QDir().mkpath(env.settingsDir());
        TestEnv::write(env.settingsDir() + QStringLiteral("/telephony.ini"), "[Line]\nPatterns=ppp*, wwan*\n");
        TunLink wwan0("wwan0");
        QVERIFY2(wwan0.create(&why), qPrintable(why));

        QProcess program;
        QVERIFY(
            env.startProgram(program, env.programEnvironment(display.environment()), QProcess::ForwardedErrorChannel));
        const auto status = [&] {
            const QStringList labels =
                display.accessibleTree().split(QLatin1Char('\n')).filter(QStringLiteral("label: "));
            // Without the indentation; the text keeps its own blanks ("Logging: ").
            return labels.isEmpty() ? QString() : labels.first().mid(labels.first().indexOf(QStringLiteral("label: ")));
        };
        // A read can miss the window while the bus is busy; the text is what the next full read says.
        QString shown;
        const auto read = [&] {
            shown = status();
            return !shown.isEmpty();
        };
        QVERIFY2(waitFor(read), "the window's labels were never read");
        QTest::qWait(1000);
        QVERIFY2(waitFor(read),
                 qPrintable(QStringLiteral("the labels could no longer be read: ") + display.accessibleTree()));
        QCOMPARE(shown, QStringLiteral("label: Monitoring RAS"));
        QVERIFY2(wwan0.setUp(&why), qPrintable(why));
        QVERIFY2(waitFor([&] { return status().startsWith(QStringLiteral("label: Logging: ")); }),
                 qPrintable(status()));
        wwan0.closeCarrier();
        QVERIFY2(waitFor([&] { return status() == QStringLiteral("label: Monitoring RAS"); }), qPrintable(status()));

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }

    // Up and gone before the window hears of it, as when the program is busy: the history line
    // still gets the name the link had while it was up.
    void aConnectionOverBeforeTheWindowHearsOfItKeepsItsName() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        TestEnv env;
        QTemporaryDir root;
        for (const auto& [path, content] : std::initializer_list<std::pair<const char*, QByteArray>>{
                 {"run/ppp0.pid", "4242\n"},
                 {"proc/4242/comm", "pppd\n"},
                 {"proc/4242/stat", "4242 (pppd) S 1 4242\n"},
                 {"proc/4242/cmdline", QByteArray("/usr/sbin/pppd\0call\0office\0", 27)}}) {
            QDir().mkpath(QFileInfo(root.path() + QLatin1Char('/') + QLatin1String(path)).path());
            TestEnv::write(root.path() + QLatin1Char('/') + QLatin1String(path), content);
        }
        auto form = std::make_unique<TForm1>(systemServices(root.path()));
        QTest::qWait(300);

        QString why;
        {
            TunLink ppp0("ppp0");
            QVERIFY2(ppp0.create(&why) && ppp0.setUp(&why), qPrintable(why));
        }
        QVERIFY(waitFor([&] { return !form->HistoryLines().isEmpty(); }));
        QCOMPARE(history::splitHistoryLine(form->HistoryLines().first()).connection, QStringLiteral("office"));
    }

    // The real program; pppd's pid file goes into a /run of the test's own.
    void aHalfSecondConnectionOfANamedPeerKeepsTheName() {
        if (!m_skip.isEmpty())
            QSKIP(qPrintable(m_skip));
        QString why;
        if (!TunLink::enterPrivateRunDirectory(&why))
            QSKIP(qPrintable(why));

        TestEnv env;
        QProcess program;
        QVERIFY(env.startProgram(program, env.programEnvironment(), QProcess::ForwardedChannels));
        // The running total's key is created just before the line is opened.
        QVERIFY(waitFor([&] { return QFile::exists(env.settingsDir() + QStringLiteral("/registry.txt")); }));
        QTest::qWait(500);

        // "pppd call office unit 63": a process of that name and command line, waiting on its input.
        // Every program on the machine sees it: its unit, which no other test's link has, keeps it
        // from passing for the pppd of another suite's ppp0 or ppp7 meanwhile.
        QTemporaryDir bin;
        const QString pppdPath = bin.path() + QStringLiteral("/pppd");
        QVERIFY(QFile::link(QStringLiteral("/bin/sh"), pppdPath));
        QProcess pppd;
        pppd.start(pppdPath, {QStringLiteral("-c"), QStringLiteral("read line"), QStringLiteral("call"),
                              QStringLiteral("office"), QStringLiteral("unit"), QStringLiteral("63")});
        QVERIFY(pppd.waitForStarted());

        // pppd makes its unit, writes its pid file, brings the link up and, half a second on,
        // takes it down, removes its pid file and ends.
        TunLink ppp63("ppp63");
        QVERIFY2(ppp63.create(&why), qPrintable(why));
        TestEnv::write(QStringLiteral("/run/ppp63.pid"), QByteArray::number(pppd.processId()) + '\n');
        QTest::qWait(200);
        QVERIFY2(ppp63.setUp(&why), qPrintable(why));
        QTest::qWait(500);
        ppp63.closeCarrier();
        QFile::remove(QStringLiteral("/run/ppp63.pid"));
        pppd.closeWriteChannel();
        QVERIFY(pppd.waitForFinished(5000));

        const QString log = env.workDir() + QStringLiteral("/Monitor.log");
        QVERIFY(waitFor([&] { return QFile::exists(log); }, 5000));
        const QStringList lines = history::decodeLines(TestEnv::read(log));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(history::splitHistoryLine(lines.first()).connection, QStringLiteral("office"));

        program.terminate();
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(TestLineStates)
#include "tst_LineStates.moc"
