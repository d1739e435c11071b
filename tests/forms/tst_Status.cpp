// SPDX-License-Identifier: GPL-3.0-or-later
#include "MonitorFixture.h"

#include "platform/desktop/TrayIcon.h"
#include "support/IconLog.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

using namespace platform::tapi;

namespace {

// The main window with its tray pictures counted.
struct StatusFixture : MonitorFixture {
    // The picture source has to be in place before start(). The log behind it is static and
    // outlives the fixture.
    StatusFixture() { services.iconSource = &IconLog::real; }
};

} // namespace

// The status tick's texts and state, and the tray animation.
class TestStatus : public QObject {
    Q_OBJECT

private:
    // Creates the settings directory first, as it need not exist before the program has run.
    // Called ahead of start() in each test, so that the form comes up with these settings.
    static void iniWith(MonitorFixture& m, const QByteArray& text) {
        QDir().mkpath(m.env.settingsDir());
        TestEnv::write(m.iniPath(), text);
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. The names are kept in a
    // static list, so pictures from an earlier test would otherwise be counted in the next.
    void init() { IconLog::names().clear(); }

    void idleShowsTheTimeOfDay() {
        StatusFixture m;
        TForm1* form = m.start();
        m.setTime(12, 9, 8, 7);
        form->Timer1Timer();
        QCOMPARE(form->MonTime->text(), QStringLiteral("09:08:07"));
        // QRect::right() is x + width - 1, so adding 1 gives the true right edge of the label.
        QCOMPARE(form->MonTime->geometry().right() + 1, 217);
        QCOMPARE(form->windowTitle(), QStringLiteral("Konnarit"));
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit"));
        QVERIFY(IconLog::names().isEmpty());
    }

    // The connection names go into the caption but not into the tooltip. Without names the caption
    // still ends in the two spaces that would precede them.
    void totalTickShowsTheTotalAndTheNames() {
        StatusFixture m;
        iniWith(m, "[Menu]\nTotal=1\n");
        // A static list shared by the fixtures, which is why it is emptied again below for the
        // half without names.
        MonitorFixture::connections() = {QStringLiteral("Office")};
        TForm1* form = m.start();
        form->accounting().setTotalSeconds(3723);
        form->Timer1Timer();
        QCOMPARE(form->windowTitle(), QStringLiteral("Konnarit     Total = 01:02:03  Office"));
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit  Total = 01:02:03"));
        MonitorFixture::connections().clear();
        // 360000 s is exactly 100 hours; the hours grow to three digits instead of wrapping.
        form->accounting().setTotalSeconds(360000);
        form->Timer1Timer();
        QCOMPARE(form->windowTitle(), QStringLiteral("Konnarit     Total = 100:00:00  "));
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit  Total = 100:00:00"));
        // The item was checked by the ini file, so triggering it switches the total off, and the
        // next tick clears it from the caption.
        form->Total1->trigger();
        form->Timer1Timer();
        QCOMPARE(form->windowTitle(), QStringLiteral("Konnarit"));
    }

    void loggingShowsTheElapsedTimeAndAnimates_data() {
        QTest::addColumn<bool>("allRas");
        QTest::newRow("AllRas on") << true;
        QTest::newRow("AllRas off") << false;
    }
    // With AllRas=0 this connection is not timed: the label goes on showing the time of day, the
    // total stays at 01:00:00 and no picture is drawn. The row without the key shows that timing
    // is on by default.
    void loggingShowsTheElapsedTimeAndAnimates() {
        QFETCH(bool, allRas);
        StatusFixture m;
        iniWith(m, allRas ? "[Menu]\nTotal=1\n" : "[Menu]\nTotal=1\n[Connections]\nAllRas=0\n");
        TForm1* form = m.start();
        form->accounting().setTotalSeconds(3600);
        m.callState(1, LINECALLSTATE_CONNECTED);
        form->accounting().setTotalSeconds(3600);
        // 90 s after the start at 14:03:27, so the total reads 3600 + 90 = 3690, or 01:01:30. The
        // two ticks that follow each draw one picture.
        m.setTime(12, 14, 4, 57);
        form->Timer1Timer();
        form->Timer1Timer();
        if (allRas) {
            QCOMPARE(form->MonTime->text(), QStringLiteral("00:01:30"));
            QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit  Total = 01:01:30"));
            QCOMPARE(IconLog::names(), (QStringList{"ICON_1", "ICON_2"}));
        } else {
            QCOMPARE(form->MonTime->text(), QStringLiteral("14:04:57"));
            QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit  Total = 01:00:00"));
            QVERIFY(IconLog::names().isEmpty());
        }
    }

    // With an allowance set, the tooltip gets the period's use and projection below the design's
    // line, the running connection counted live; the caption stays as it was.
    void anAllowanceAddsALineToTheTip() {
        StatusFixture m;
        iniWith(m, "[Menu]\nTotal=1\n[Allowance]\nTime=10:00:00\nResetDay=1\n");
        // Dates are written day first: this is a two-hour connection on 5 September, inside the
        // period that began on the 1st.
        TestEnv::write(QStringLiteral("Monitor.log"), "05/09/1998 10:00:00  05/09/1998 12:00:00  02:00:00  a\r\n");
        TForm1* form = m.start();
        // The stored total and the period's use are separate figures. From zero the total shows
        // the running 90 s alone, while the period adds them to the 2 hours from the log.
        form->accounting().setTotalSeconds(0);
        m.callState(1, LINECALLSTATE_CONNECTED);
        m.setTime(12, 14, 4, 57);
        form->Timer1Timer();
        // 7290 s in the 1,001,097 s since 1 September, at that pace 18,875 s in its 30 days.
        QCOMPARE(form->TrayIcon1->toolTip(),
                 QStringLiteral("Konnarit  Total = 00:01:30\nTime 2:01:30 of 10:00:00, projected 5:14:35"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Konnarit     Total = 00:01:30  "));
    }

    // The projection is the use so far, scaled from the elapsed part of the month to its full
    // length. At 14:03:27 on the 12th, 1,001,007 s have passed, so 7200 * 2,592,000 / 1,001,007 is
    // about 18,643.6, shown as 5:10:44.
    void clearingTheHistoryEmptiesThePeriod() {
        StatusFixture m;
        iniWith(m, "[Allowance]\nTime=10:00:00\nResetDay=1\n");
        TestEnv::write(QStringLiteral("Monitor.log"), "05/09/1998 10:00:00  05/09/1998 12:00:00  02:00:00  a\r\n");
        TForm1* form = m.start();
        form->Timer1Timer();
        // Takes what follows the first line break, leaving the program's own first line out of the
        // comparison.
        QCOMPARE(form->TrayIcon1->toolTip().section(QLatin1Char('\n'), 1),
                 QStringLiteral("Time 2:00:00 of 10:00:00, projected 5:10:44"));
        form->history().clear();
        // The cleared history is loaded into the list again before the tick works out the period.
        // With no use left, the projection is zero as well.
        form->LoadListView();
        form->Timer1Timer();
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit\nTime 0:00:00 of 10:00:00, projected 0:00:00"));
    }

    // The label's clock wraps at a day, as it always did; the total beside it does not, as the
    // saved length no longer does.
    void connectionPastADayWrapsTheLabelOnly() {
        StatusFixture m;
        iniWith(m, "[Menu]\nTotal=1\n");
        TForm1* form = m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        form->accounting().setTotalSeconds(100);
        // One second short of a day after 14:03:27, which is 86,399 s. With the 100 s already
        // stored the total is 86,499 s, or 24:01:39.
        m.setTime(13, 14, 3, 26);
        form->Timer1Timer();
        QCOMPARE(form->MonTime->text(), QStringLiteral("23:59:59"));
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit  Total = 24:01:39"));
        // Two seconds later the length is 86,401 s: the label starts again at 00:00:01 while the
        // total carries on.
        m.setTime(13, 14, 3, 28);
        form->Timer1Timer();
        QCOMPARE(form->MonTime->text(), QStringLiteral("00:00:01"));
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit  Total = 24:01:41"));
    }

    // A clock step during a connection: the shown time is the one the line will be saved with.
    void shownTimeComesFromTheClockOfTheSavedLength() {
        StatusFixture m;
        iniWith(m, "[Menu]\nTotal=1\n");
        TForm1* form = m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        form->accounting().setTotalSeconds(0);
        // The wall clock goes back to 13:00, before the connection's start, while 90 s really
        // pass. A difference of wall-clock times would be negative here; the label, the tooltip
        // and the saved total all give 90 s.
        m.stepWallClock(platform::encodeDate(1998, 9, 12) + platform::encodeTime(13, 0, 0), 90);
        form->Timer1Timer();
        QCOMPARE(form->MonTime->text(), QStringLiteral("00:01:30"));
        QCOMPARE(form->TrayIcon1->toolTip(), QStringLiteral("Konnarit  Total = 00:01:30"));
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(form->TotalSeconds(), 90);
    }

    // Menu items merely change their check marks; the tick then carries the state over to the
    // window. That is why each trigger or click here is followed by a call of Timer1Timer() before
    // the window is looked at.
    void ticksApplyTheMenuToTheWindow() {
        StatusFixture m;
        TForm1* form = m.start();
        form->show();
        QVERIFY(!form->stayOnTop());
        // Handle and id are remembered to compare with afterwards: a recreated window would get
        // new ones, even if it looked the same.
        const QWindow* window = form->windowHandle();
        const WId id = form->winId();
        form->AlwaysonTop1->trigger();
        QVERIFY(form->AlwaysonTop1->isChecked());
        form->Timer1Timer();
        QVERIFY(form->stayOnTop());
        QVERIFY(form->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
        // Changed in place, not by recreating the window.
        QCOMPARE(form->windowHandle(), window);
        QCOMPARE(form->winId(), id);
        QVERIFY(form->isVisible());
        QVERIFY(form->windowFlags().testFlag(Qt::Tool));

        // A double click on the time hides the window within one tick; a tray click shows it.
        QTest::mouseDClick(form->MonTime, Qt::LeftButton);
        QVERIFY(form->Reduced1->isChecked());
        form->Timer1Timer();
        QVERIFY(!form->isVisible());
        form->TrayIcon1->leftButtonUp();
        QVERIFY(!form->Reduced1->isChecked());
        form->Timer1Timer();
        QVERIFY(form->isVisible());
        // Hiding and showing must not move the window, so it is back at the same place.
        QCOMPARE(form->pos(), QPoint(510, 20));
    }

    // Reduced1 stays checked throughout, and whether the window is really hidden depends on there
    // being a tray host at the time of the tick. The ini file still says Reduced=1 at the end, so
    // showing the window for want of a tray does not alter the user's choice.
    void withoutATrayHostTheWindowStaysShownWhateverTheTick() {
        StatusFixture m;
        MonitorFixture::trayHost() = false;
        iniWith(m, "[Menu]\nReduced=1\n");
        TForm1* form = m.start();
        form->show();
        form->Timer1Timer();
        QVERIFY(form->isVisible());
        QVERIFY(form->Reduced1->isChecked());

        MonitorFixture::trayHost() = true;
        // Changing the flag alone tells the icon nothing; this call reports the new state, and the
        // tick after it acts on it.
        form->TrayIcon1->hostChanged();
        form->Timer1Timer();
        QVERIFY(!form->isVisible());

        MonitorFixture::trayHost() = false;
        form->TrayIcon1->hostChanged();
        form->Timer1Timer();
        QVERIFY(form->isVisible());
        m.stop();
        QVERIFY(m.ini().contains("Reduced=1\n"));
    }

    void minimizedByTheWindowManagerComesBackWithOneTrayClick() {
        StatusFixture m;
        TForm1* form = m.start();
        form->show();
        form->Timer1Timer();
        form->showMinimized();
        // Minimizing is turned into the Reduced state at once, and the next tick hides the window.
        // One tray click therefore has to undo both, leaving the window visible and no longer
        // minimized.
        QVERIFY(form->Reduced1->isChecked());
        form->Timer1Timer();
        QVERIFY(!form->isVisible());
        form->TrayIcon1->leftButtonUp();
        form->Timer1Timer();
        QVERIFY(form->isVisible());
        QVERIFY(!form->isMinimized());
        QCOMPARE(form->pos(), QPoint(510, 20));
    }

    void aScreenReaderMeetsTheWindowAsAFrame() {
        StatusFixture m;
        TForm1* form = m.start();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), form->windowTitle());
        // An exact count, so a widget that newly becomes known to screen readers makes the test
        // fail.
        QCOMPARE(window->childCount(), 2);
    }

    void theHintShowsWhileTheWindowIsNotTheActiveOne() {
        StatusFixture m;
        // The date in the hint comes from this line: 03/05/1998, day first, reads as 3rd May,
        // 1998.
        TestEnv::write(QStringLiteral("Monitor.log"), "03/05/1998 10:00:00  03/05/1998 11:00:00  01:00:00  Office\r\n");
        TForm1* form = m.start();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Another window has the keyboard, as after the start.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        QVERIFY(!form->isActiveWindow());
        // Clears any tip still on the screen, so that the one found below comes from this mouse
        // movement.
        QToolTip::hideText();
        // The mouse comes to rest on the status text.
        QTest::mouseMove(form->windowHandle(), form->Label1->geometry().center());
        // A second position one pixel further on, so that there is a real movement over the label.
        // Its geometry is in window coordinates, as the window handle expects.
        QTest::mouseMove(form->windowHandle(), form->Label1->geometry().center() + QPoint(1, 0));
        // Qt shows a tooltip after a delay with the mouse at rest, so the test polls for up to
        // three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 3000);
        QCOMPARE(QToolTip::text(), QStringLiteral("Monitoring since 3rd May, 1998"));
        QToolTip::hideText();
    }

    void theTrayAndTheBusBringTheWindowBackWithTheKeyboard_data() {
        QTest::addColumn<bool>("tray"); // the tray's click or activation, else a second start or the bus's Show
        QTest::newRow("the tray icon") << true;
        QTest::newRow("Show") << false;
    }
    // Both ways uncheck Reduced1 as well as showing the window. Were the item left checked, the
    // tick further down would hide the window again.
    void theTrayAndTheBusBringTheWindowBackWithTheKeyboard() {
        QFETCH(bool, tray);
        StatusFixture m;
        iniWith(m, "[Menu]\nReduced=1\n");
        TForm1* form = m.start();
        form->Timer1Timer();
        QVERIFY(!form->isVisible());
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        // What a second start and the bus's Show ask for.
        if (tray)
            form->TrayIcon1->leftButtonUp();
        else
            form->bringToFront();
        // At once, not at the next tick, and with the keyboard.
        QVERIFY(form->isVisible());
        QVERIFY(!form->Reduced1->isChecked());
        // Being visible does not mean having the keyboard; the window system hands that over
        // later.
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->Timer1Timer();
        QVERIFY(form->isVisible());
        // Shift+F10 then opens the menu.
        QTest::keyClick(form->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(form->PopupMenu1->isVisible());
        form->PopupMenu1->close();
    }

    void shiftF10OpensThePopupMenu() {
        // The Menu key's own context menu comes from the X platform (tst_WindowPlaces).
        StatusFixture m;
        TForm1* form = m.start();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Through the window, as the window system hands a key over.
        QTest::keyClick(form->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(form->PopupMenu1->isVisible());
        // The menu's position is global and is mapped back, to see that it opens over the window
        // and not elsewhere on the screen.
        QVERIFY(form->rect().contains(form->mapFromGlobal(form->PopupMenu1->pos())));
        form->PopupMenu1->close();
    }

    void commandsThatOpenAModalWindowAreGreyedWhileOneIsOpen_data() {
        QTest::addColumn<bool>("timedMeanwhile");
        QTest::newRow("idle") << false;
        QTest::newRow("a connection starts meanwhile") << true;
    }
    // History is greyed for two independent reasons, an open modal window and a running
    // connection. Closing the modal window brings About back in both rows, but History only in the
    // row without a connection.
    void commandsThatOpenAModalWindowAreGreyedWhileOneIsOpen() {
        QFETCH(bool, timedMeanwhile);
        StatusFixture m;
        TForm1* form = m.start();
        form->show();
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        // The tray's right click, before any tick has seen the modal window.
        form->TrayIcon1->rightButtonUp(QPoint(5, 5));
        QTRY_VERIFY(form->PopupMenu1->isVisible());
        QVERIFY(!form->About1->isEnabled());
        QVERIFY(!form->History1->isEnabled());
        QVERIFY(form->Settings1->isEnabled());
        QVERIFY(form->Exit1->isEnabled());
        form->PopupMenu1->close();
        if (timedMeanwhile)
            m.callState(1, LINECALLSTATE_CONNECTED);
        form->Timer1Timer();
        QVERIFY(!form->History1->isEnabled());

        modal.close();
        form->Timer1Timer();
        QVERIFY(form->About1->isEnabled());
        QCOMPARE(form->History1->isEnabled(), !timedMeanwhile);
    }

    void historyItemIsGreyedWhileTimingButTheDoubleClickWorks() {
        StatusFixture m;
        TestEnv::write(QStringLiteral("Monitor.log"), "12/09/1998 10:00:00  12/09/1998 10:00:01  00:00:01  a\r\n");
        TForm1* form = m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        // Greyed as soon as the connection starts, without waiting for a tick.
        QVERIFY(!form->History1->isEnabled());
        // The history window the double click opens is closed as soon as it is up.
        QTimer closer;
        // The double click returns only when the modal history window is closed, so the closing
        // has to come from a timer running in that window's event loop. It is left running to
        // serve the second double click too.
        connect(&closer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start(10);
        // The file is changed behind the form's back: the line loaded at the start disappears from
        // HistoryLines() only if the double click really reads the file again. The "x" below
        // proves the same for the label.
        TestEnv::write(QStringLiteral("Monitor.log"), "");
        QTest::mouseDClick(form, Qt::LeftButton, {}, QPoint(100, 8));
        QCOMPARE(form->HistoryLines(), QStringList{}); // History1Click reloaded the file
        TestEnv::write(QStringLiteral("Monitor.log"), "x\r\n");
        QTest::mouseDClick(form->Label1, Qt::LeftButton);
        QCOMPARE(form->HistoryLines(), QStringList{"x"});
    }

    void rightClickAnywhereOpensTheMenu_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("window") << "Form1";
        QTest::newRow("status") << "Label1";
        QTest::newRow("time") << "MonTime";
    }
    void rightClickAnywhereOpensTheMenu() {
        QFETCH(QString, target);
        StatusFixture m;
        TForm1* form = m.start();
        form->show();
        // findChild() searches below the form and would not find the form itself, hence the
        // separate case.
        QWidget* widget = target == QLatin1String("Form1") ? form : form->findChild<QWidget*>(target);
        QVERIFY(widget);
        // The event is sent to the widget directly with its local and global positions, so no
        // pointer has to be moved.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(widget, &event);
        QTRY_VERIFY(form->PopupMenu1->isVisible());
        form->PopupMenu1->close();
    }

    void layoutFontFallsBackToASansSerifOf11Pixels() {
        StatusFixture m;
        TForm1* form = m.start();
        // The size is set in pixels, which keeps the text in step with the fixed label geometry
        // checked below.
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->Label1->geometry(), QRect(8, 2, 241, 13));
        QCOMPARE(form->Label1->font().pixelSize(), 11);
    }

    void menuHasTheDesignedItems() {
        StatusFixture m;
        TForm1* form = m.start();
        QStringList items;
        // Separators have no text worth comparing and are noted as "-", so that the list also
        // fixes their places. The ampersands mark the shortcut letters.
        for (QAction* action : form->PopupMenu1->actions())
            items.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items, (QStringList{"A&bout...", "-", "&Always on Top", "&Total", "&Minimized", "H&istory...",
                                     "&Settings", "&Help...", "-", "&Exit"}));
        // Window and tray icon share one menu object, so a check mark or greyed item is the same
        // in both.
        QCOMPARE(form->TrayIcon1->popupMenu(), form->PopupMenu1);
    }

    void animationRunsThroughTheEightPictures() {
        StatusFixture m;
        TForm1* form = m.start();
        // IconFrame holds the number of the picture to be shown next, not of the one on display.
        // After nine calls the eighth picture has been followed by the first, and the field stands
        // at 2.
        QCOMPARE(form->IconFrame, 1);
        for (int i = 0; i < 9; ++i)
            form->MonitorIcon();
        QCOMPARE(IconLog::names(), (QStringList{"ICON_1", "ICON_2", "ICON_3", "ICON_4", "ICON_5", "ICON_6", "ICON_7",
                                                "ICON_8", "ICON_1"}));
        QCOMPARE(form->IconFrame, 2);
        form->IconFrame = 1;
        form->MonitorIcon();
        QCOMPARE(IconLog::names().last(), QStringLiteral("ICON_1"));
        QCOMPARE(form->IconFrame, 2);
    }

    void onlyTheShownPictureIsAlive() {
        // The number of living pictures is counted across fixtures, so the test compares with the
        // value found at its start.
        const int before = IconLog::alive();
        {
            // The inner block ends the fixture, and the tray icon with it, before the final count.
            // Until then each new picture must release the one before it.
            StatusFixture m;
            TForm1* form = m.start();
            for (int i = 0; i < 100; ++i) {
                form->MonitorIcon();
                QCOMPARE(IconLog::alive() - before, 1);
            }
            QVERIFY(form->TrayIcon1->icon() != nullptr);
        }
        QCOMPARE(IconLog::alive(), before); // the last one goes with the tray icon
    }

    void missingPictureIsNoError() {
        StatusFixture m;
        // Replaces the source chosen by the StatusFixture constructor, which works because start()
        // has not been called yet.
        m.services.iconSource = &IconLog::none;
        TForm1* form = m.start();
        form->MonitorIcon();
        form->MonitorIcon();
        QCOMPARE(IconLog::names(), (QStringList{"ICON_1", "ICON_2"}));
        // The frame moves on even when no picture was found, so the animation does not get stuck
        // on a missing one, and no message box appears.
        QCOMPARE(form->IconFrame, 3);
        QVERIFY(m.boxes->takeShown().isEmpty());
    }

    // Five ticks show the pictures 1 to 5. The end of the connection then draws the first one
    // straight away, whatever frame was due, and leaves IconFrame at 2 as after an ordinary first
    // step.
    void connectionEndRestsOnTheFirstPicture() {
        StatusFixture m;
        TForm1* form = m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        for (int i = 0; i < 5; ++i)
            form->Timer1Timer();
        m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(IconLog::names().last(), QStringLiteral("ICON_1"));
        QCOMPARE(form->IconFrame, 2);
    }
};

QTEST_MAIN(TestStatus)
#include "tst_Status.moc"
