// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a real window manager (openbox), with and without a tray host: its
// window never gains a taskbar button and can always be brought back.
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// A regular expression, hence the escaped parentheses. The size at its end leaves out windows of
// the same name and class but another size. If the main window's size changes, this must follow,
// or window() stays empty and start() gives up.
const QString MainWindow = QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+220x17");
// Compared with the program's standard error, so it has to match that message word for word.
const QString NoTrayHostSaid = QStringLiteral("there is no notification area to show the window again from");

// The program on a private display, in a private home.
class Session {
public:
    // The order matters: the display first, then the settings file, then the program, which must
    // find both ready. On false the reason is in `why`, and the tests skip with it instead of
    // failing.
    bool start(QString* why, PrivateDisplay::Options options, const QByteArray& ini = {}) {
        if (!display.start(why, options))
            return false;
        if (!ini.isEmpty()) {
            QDir().mkpath(env.settingsDir());
            TestEnv::write(env.settingsDir() + QStringLiteral("/Monitor.ini"), ini);
        }
        // Separate channels keep standard error apart from standard output, so a test can read the
        // messages later. A window can exist before it is mapped, so both are awaited.
        if (!env.startProgram(program, env.programEnvironment(display.environment()), QProcess::SeparateChannels) ||
            !waitFor([this] { return !window().isEmpty() && display.mapped(window()); })) {
            *why = QStringLiteral("the program's window did not show:\n") + display.tree();
            return false;
        }
        return true;
    }

    // After closeAndReadSettings() has ended the program there is nothing to do here. Otherwise
    // the program gets five seconds to end by itself before it is killed; the last wait collects
    // the killed process and returns at once if it has already ended.
    ~Session() {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
            program.waitForFinished(1000);
        }
    }

    // The main window's native window as it is now.
    QString window() const { return display.windows(MainWindow).value(0); }
    // A window that is gone and one that exists unmapped both count as not shown. The id is looked
    // up on each call, so a recreated window is still found.
    bool shown() const { return !window().isEmpty() && display.mapped(window()); }

    QPoint trayIcon() const { return display.trayIcon(QStringLiteral("Konnarit")); }
    void clickTray() const { display.click(trayIcon()); }
    // Opens the tray's menu and chooses the item of that access key.
    bool chooseFromTrayMenu(const QString& key) const {
        // Button 3 is the right button. The key is sent only once the popup is up, so that it
        // reaches the menu.
        display.click(trayIcon(), 3);
        if (!waitFor([this] { return display.popupShown(QStringLiteral("konnarit")); }, 5000))
            return false;
        display.key(key);
        // True means only that the menu closed. What the item does may come later, so callers wait
        // for its effect themselves.
        return waitFor([this] { return !display.popupShown(QStringLiteral("konnarit")); }, 5000);
    }

    // Every managed window of the program that a taskbar would list.
    QStringList onTaskbar() const {
        QStringList listed;
        for (const QString& id : display.clientList()) {
            const QString cls =
                display.run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_CLASS")});
            // The quotes are part of the match, so a longer class name that merely contains the
            // word does not count. Dialogs of the program count as well as the main window.
            if (cls.contains(QStringLiteral("\"konnarit\"")) &&
                !display.netWmState(id).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")))
                listed << id;
        }
        return listed;
    }

    // The end of the session, and what the program saved.
    QByteArray closeAndReadSettings() {
        // The file is read only after the process has ended, so it holds what was saved on the way
        // out. On a timeout the returned text is the failure itself, which then fails the caller's
        // check and is printed by it.
        program.terminate();
        if (!program.waitForFinished(30000))
            return "the program did not end: " + program.readAllStandardError();
        return TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini"));
    }

    // Members are destroyed in reverse order, so the process object goes first and the display
    // outlives it.
    PrivateDisplay display;
    TestEnv env;
    QProcess program;
};

} // namespace

// Each test starts its own Session, so no window state or settings carry over. Effects cross the
// program, the X server and the window manager, so they are polled for with a time limit.
class TestWindowReach : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void neverOnTheTaskbarThroughStayOnTopAndShowings() {
        Session s;
        QString why;
        if (!s.start(&why, {.windowManager = true, .trayHost = true}))
            QSKIP(qPrintable(why));
        // Each pass chooses the same item once and so flips it. The values are the state expected
        // after the first, second and third choice, starting from a window that is not on top.
        for (const bool onTop : {true, false, true}) {
            QVERIFY(s.chooseFromTrayMenu(QStringLiteral("a")));
            QVERIFY2(waitFor(
                         [&] {
                             // Comparing with onTop lets one wait serve both ways: for the state
                             // to appear and for it to go.
                             return s.display.netWmState(s.window()).contains(QStringLiteral("_NET_WM_STATE_ABOVE")) ==
                                    onTop;
                         },
                         3000),
                     qPrintable(s.display.netWmState(s.window()).join(QLatin1Char(' '))));
            // A tray click toggles the window, so each change is awaited before the next click.
            for (int showing = 0; showing < 2; ++showing) {
                s.clickTray();
                QVERIFY(waitFor([&] { return !s.shown(); }, 3000));
                s.clickTray();
                QVERIFY(waitFor([&] { return s.shown(); }, 3000));
                // Taken as soon as the window is back, so a failure reports the states it came
                // back with, not those at the end of the wait.
                const QStringList state = s.display.netWmState(s.window());
                QVERIFY2(waitFor(
                             [&] {
                                 // One reading serves all three checks, so they must hold at the
                                 // same moment.
                                 const QStringList now = s.display.netWmState(s.window());
                                 return now.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")) &&
                                        now.contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")) &&
                                        now.contains(QStringLiteral("_NET_WM_STATE_ABOVE")) == onTop;
                             },
                             3000),
                         qPrintable(state.join(QLatin1Char(' '))));
                QCOMPARE(s.onTaskbar(), QStringList{});
            }
        }
    }

    void aMinimizedWindowComesBackAtItsPlace_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("one tray click") << "click";
        QTest::newRow("unticking Minimized") << "menu";
    }
    void aMinimizedWindowComesBackAtItsPlace() {
        QFETCH(QString, how);
        Session s;
        QString why;
        if (!s.start(&why, {.windowManager = true, .trayHost = true}))
            QSKIP(qPrintable(why));
        const QPoint place = s.display.place(s.window());
        // The window manager is asked to minimize here, not the program, which has to notice it by
        // itself.
        s.display.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), s.window()});
        QVERIFY(waitFor([&] { return !s.shown(); }, 3000));
        // The wait above ends the moment the window is unmapped; this gives the program time to
        // take that in before it is asked to come back.
        QTest::qWait(600);
        if (how == QLatin1String("click"))
            s.clickTray();
        else
            QVERIFY(s.chooseFromTrayMenu(QStringLiteral("m")));
        QVERIFY2(waitFor([&] { return s.shown(); }, 3000), qPrintable(s.display.netWmState(s.window()).join(' ')));
        // Window managers set this state on minimized windows, so it must be gone too.
        QVERIFY(!s.display.netWmState(s.window()).contains(QStringLiteral("_NET_WM_STATE_HIDDEN")));
        QCOMPARE(s.display.place(s.window()), place);
        const QByteArray saved = s.closeAndReadSettings();
        // Coming back must also clear the saved tick, or the next start would begin minimized.
        QVERIFY2(saved.contains("Reduced=0"), saved.constData());
    }

    void withoutATrayHostTheWindowStaysShown() {
        Session s;
        QString why;
        if (!s.start(&why, {.windowManager = true, .trayHost = false}, "[Menu]\nReduced=1\n"))
            QSKIP(qPrintable(why));
        // Several ticks, and a minimize from the window manager: still there.
        QTest::qWait(1000);
        QVERIFY(s.shown());
        s.display.run(QStringLiteral("xdotool"), {QStringLiteral("windowminimize"), s.window()});
        // A fixed pause comes first because the window may still be mapped just after the request,
        // and waitFor would then succeed too early.
        QTest::qWait(1000);
        QVERIFY(waitFor([&] { return s.shown(); }, 3000));

        // A tray host appears: the tick applies within a tick; it goes: the window is back.
        QVERIFY2(s.display.startTrayHost(&why), qPrintable(why));
        QVERIFY(waitFor([&] { return !s.shown(); }, 3000));
        s.display.stopTrayHost();
        QVERIFY(waitFor([&] { return s.shown(); }, 3000));

        // The tick itself is kept as it was.
        const QByteArray saved = s.closeAndReadSettings();
        QVERIFY2(saved.contains("Reduced=1"), saved.constData());
        const QString said = QString::fromLocal8Bit(s.program.readAllStandardError());
        // The program was without a host twice, at its start and after stopTrayHost(), yet it says
        // so once.
        QCOMPARE(said.count(NoTrayHostSaid), 1);
    }

    void theTrayAnswersWhileAModalWindowIsOpen() {
        Session s;
        QString why;
        if (!s.start(&why, {.windowManager = true, .trayHost = true}))
            QSKIP(qPrintable(why));
        // A double click on the status text opens the history window, modally.
        const QPoint corner = s.display.place(s.window());
        // Button 1, two clicks. The point is 8 pixels down in a window 17 high, so about its
        // middle.
        s.display.click(corner + QPoint(30, 8), 1, 2);
        // Gives the id of the first managed window that is both modal and mapped, or an empty
        // string if there is none.
        auto modalWindow = [&] {
            for (const QString& id : s.display.clientList())
                if (s.display.netWmState(id).contains(QStringLiteral("_NET_WM_STATE_MODAL")) && s.display.mapped(id))
                    return id;
            return QString();
        };
        QVERIFY2(waitFor([&] { return !modalWindow().isEmpty(); }, 5000), qPrintable(s.display.tree()));

        s.clickTray();
        QVERIFY(waitFor([&] { return !s.shown(); }, 3000));
        s.clickTray();
        QVERIFY(waitFor([&] { return s.shown(); }, 3000));
        s.display.click(s.trayIcon(), 3);
        QVERIFY(waitFor([&] { return s.display.popupShown(QStringLiteral("konnarit")); }, 3000));
        s.display.key(QStringLiteral("Escape"));
        QVERIFY(waitFor([&] { return !s.display.popupShown(QStringLiteral("konnarit")); }, 3000));
        // Escape must have closed only the tray menu, with the modal window still open behind it.
        QVERIFY(!modalWindow().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestWindowReach)
#include "tst_WindowReach.moc"
