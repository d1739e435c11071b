// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private X display with a tray host: its window, its tray icon and its
// shutdown, as a user sees them.
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

// Starts the program as a child process and judges it from outside, through X tools, its exit code
// and the files and messages it leaves. One test follows a whole session on a private display: the
// window appears, the tray icon docks, clicks on it hide and show the window, and closing the
// window ends the program. These steps build on each other, since the window id and icon position
// found early are used later. The other test runs the program once per data row with no usable
// display and expects a single line of explanation.
class TestDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowTrayIconAndShutdown() {
        PrivateDisplay display;
        QString why;
        if (!display.start(&why))
            QSKIP(qPrintable(why));

        TestEnv env;
        QProcess program;
        QVERIFY(
            env.startProgram(program, env.programEnvironment(display.environment()), QProcess::ForwardedErrorChannel));

        // The main window: its place, its client area and its state off the taskbar.
        const QString window = display.waitForMainWindow();
        QVERIFY2(!window.isEmpty(), qPrintable(display.tree()));
        // Read from the window's own property, since a taskbar decides by this state whether to
        // list the window.
        const QString state =
            display.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
        QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));

        // The tray icon docks in the tray host's panel.
        const QString panel = display.windows(QStringLiteral("\"panel\"")).value(0);
        QVERIFY(!panel.isEmpty());
        QString icon;
        QRegularExpressionMatch at;
        // Docking takes a while, so the panel's tree is read until the icon is in it. The match
        // keeps the icon's size and, from the last pair of numbers, its position on the whole
        // screen rather than within the panel.
        QVERIFY2(
            waitFor([&] {
                const QString text =
                    display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panel, QStringLiteral("-tree")});
                at =
                    QRegularExpression(
                        QStringLiteral(
                            "(0x[0-9a-f]+) \"Konnarit\".*\\s(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"))
                        .match(text);
                return at.hasMatch();
            }),
            qPrintable(display.tree()));
        // The middle of the icon in screen coordinates: one 24 wide at 100 is clicked at 112.
        const int x = at.captured(4).toInt() + at.captured(2).toInt() / 2;
        const int y = at.captured(5).toInt() + at.captured(3).toInt() / 2;

        // A click on the icon hides the window, a second one shows it again.
        auto click = [&] {
            display.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                                    QStringLiteral("click"), QStringLiteral("1")});
        };
        click();
        // The second click waits for the window to be gone; sent at once, it could arrive before
        // the first had taken effect.
        QVERIFY(waitFor([&] { return !display.mapped(window); }, 3000));
        click();
        QVERIFY(waitFor([&] { return display.mapped(window); }, 3000));

        // The close box ends the program, which writes its settings.
        display.closeWindow(window);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // Compared byte for byte after the exit, so a new key, another order or other line ends
        // fail here. The work starts from a fresh environment, so these are the values of a
        // session that changed no setting.
        QCOMPARE(
            TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini")),
            QByteArray(
                "[Position]\nLeft=510\nTop=20\n[Menu]\nAlwaysonTop=0\nReduced=0\nTotal=0\n[Connections]\nAllRas=1\n"));
    }

    void withoutADisplayItSaysSoAndStops_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing set") << QStringList{} << "there is no display";
        // Relies on no X server running under number 199.
        QTest::newRow("an X display that is not there")
            << QStringList{"DISPLAY=:199"} << "the X display :199 cannot be reached";
        QTest::newRow("X asked for, none named") << QStringList{"QT_QPA_PLATFORM=xcb"} << "there is no display";
        QTest::newRow("a Wayland display that is not there")
            << QStringList{"WAYLAND_DISPLAY=wayland-199"} << "the Wayland display wayland-199 cannot be reached";
    }
    void withoutADisplayItSaysSoAndStops() {
        QFETCH(QStringList, settings);
        QFETCH(QString, said);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variables of the session running the tests are taken out first, so that each row
        // alone decides what the program finds.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        // Split at the first equals sign only, so a value may contain more of them.
        for (const QString& setting : settings)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        program.setProcessEnvironment(env);
        program.start(TestEnv::programPath(), {});
        QVERIFY(program.waitForFinished(10000));
        // A crash would also end the process, so a normal exit is asked for besides the code 1.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QStringList lines =
            QString::fromLocal8Bit(program.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The final line end makes no extra entry, as empty parts are skipped. One line in all
        // means that messages from Qt itself would fail the test as well.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("konnarit: ") + said), qPrintable(lines.first()));
    }
};

// The test process needs no display of its own, so it can run where there is none and start the
// private one itself.
QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_Desktop.moc"
