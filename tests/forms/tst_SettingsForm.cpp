// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/MonitorFixture.h"

#include "forms/SettingsForm.h"
#include "platform/desktop/MaskEdit.h"
#include "platform/storage/Registry.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace platform::tapi;
using platform::MessageBox;

namespace {

// Stores the total the way the program keeps it, as a decimal count of seconds in text, so "3723"
// stands for 01:02:03.
void setHiveTotal(const QString& text) {
    platform::Registry registry;
    registry.openKey(QStringLiteral("Tavq001\\Identification"), true);
    registry.writeString(QStringLiteral("Total"), text);
}

// The main window with a stored total of 01:02:03, and the settings dialog shown and active
// with the focus in the entry.
struct Dialog {
    // Set up before the constructor body runs, so the registry write there already happens inside
    // the fixture. The two pointers below refer to windows reached through it.
    MonitorFixture m;
    TForm1* form = nullptr;
    TSettingsForm* dialog = nullptr;

    // 3723 is 1 * 3600 + 2 * 60 + 3. The total and the separator are put in place before start().
    // The separator is set on each construction, so a '.' chosen by one test does not carry over
    // into the next Dialog.
    explicit Dialog(QChar timeSeparator = QLatin1Char(':')) {
        setHiveTotal(QStringLiteral("3723"));
        platform::FormatSettings settings = platform::formatSettings();
        settings.timeSeparator = timeSeparator;
        platform::setFormatSettings(settings);
        form = m.start();
        dialog = &form->settingsWindow();
    }
    // Returns a bool because QVERIFY cannot be used in a function with a return value; callers
    // wrap the call in QVERIFY. The cursor is put on the first place so that typed digits fill the
    // mask from the left.
    bool open() {
        form->Settings1Click();
        if (!QTest::qWaitForWindowActive(dialog))
            return false;
        dialog->ResetTotal->setCursorPosition(0);
        return dialog->ResetTotal->hasFocus();
    }
    // Takes digits without separators, since the mask supplies those: "013000" becomes 01:30:00.
    // The keys go straight to the entry, whichever widget has the focus.
    void type(const QString& keys) { QTest::keyClicks(dialog->ResetTotal, keys); }
    // Returns after the question has been dealt with, so the answer, or the timer that gives it,
    // has to be prepared before this call.
    void apply() { QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton); }
    QByteArray hive() const { return TestEnv::read(m.hivePath()); }
    // The caption carries the total while Total1 is checked, and the tick is what writes it.
    // Calling the tick directly spares the test a wait for the timer.
    QString titleAfterATick() {
        form->Total1->setChecked(true);
        form->Timer1Timer();
        return form->windowTitle();
    }
};

} // namespace

// Each test builds its own Dialog and opens it, sets the answer for the next box, and then works
// the controls with simulated keys and clicks. Results are read from the form's total, the stored
// registry text and the list of boxes shown.
class TestSettingsForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensAtItsPlaceWithTheEntryFocused() {
        Dialog d;
        QVERIFY(d.open());
        TSettingsForm* dialog = d.dialog;
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings"));
        QVERIFY(!dialog->windowIcon().isNull());
        // Qt::Tool is made of several bits and testFlag wants them all, so a plain dialog window
        // would not pass.
        QVERIFY(dialog->windowFlags().testFlag(Qt::Tool));
        // No frame offscreen: the outer size is the client's.
        QCOMPARE(dialog->frameGeometry(), QRect(356, 230, 355, 265));
        QCOMPARE(dialog->Settings->geometry(), QRect(8, 8, 329, 89));
        QCOMPARE(dialog->ResetTotal->geometry(), QRect(120, 48, 145, 21));
        QCOMPARE(dialog->SpeedButton1->geometry(), QRect(288, 48, 25, 25));
        QCOMPARE(dialog->BitBtn1->geometry(), QRect(133, 208, 81, 25));
        QCOMPARE(dialog->BitBtn1->text(), QStringLiteral("&OK"));
        // Reached by Tab; a click never takes the focus from an unfinished entry.
        QCOMPARE(dialog->SpeedButton1->focusPolicy(), Qt::TabFocus);
        QCOMPARE(dialog->ResetTotal->maskedText(), QStringLiteral("  :  :  "));
        QCOMPARE(dialog->LabelTotal->text(), QStringLiteral("Total : 01:02:03"));
    }

    void isAFixedWindow() {
        Dialog d;
        QVERIFY(d.open());
        TSettingsForm* dialog = d.dialog;
        // Equal minimum and maximum sizes are what keep the window from being resized.
        QCOMPARE(dialog->minimumSize(), dialog->size());
        QCOMPARE(dialog->maximumSize(), dialog->size());
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Asked to maximize all the same, it keeps its size and its controls their places.
        dialog->showMaximized();
        QCoreApplication::processEvents();
        QCOMPARE(dialog->frameGeometry().size(), QSize(355, 265));
    }

    void eachShowingStartsWithTheFocusInTheEntry_data() {
        QTest::addColumn<int>("tabs"); // from the entry, before Space
        QTest::newRow("hidden by the clock button and Yes") << 1;
        QTest::newRow("hidden by OK") << 2;
    }
    // One Tab from the entry reaches the clock button, which asks before it hides the dialog; two
    // reach OK, which hides it without a question. The entry is filled completely first, because
    // leaving an unfinished one by Tab brings up the error box.
    void eachShowingStartsWithTheFocusInTheEntry() {
        QFETCH(int, tabs);
        Dialog d;
        QVERIFY(d.open());
        d.type(QStringLiteral("013000"));
        // The focus moves with each Tab, so the receiver is looked up again for every key.
        for (int tab = 0; tab < tabs; ++tab)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        d.m.boxes->setNextAnswer(MessageBox::Answer::Yes);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(d.dialog->isHidden());
        // The window manager gives the keyboard to another window meanwhile.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
        d.form->Settings1Click();
        // Activation is granted by the window system some time after the request, hence the
        // polling.
        QVERIFY(waitFor([&] { return QApplication::activeWindow() == d.dialog; }));
        QCOMPARE(QApplication::focusWidget(), d.dialog->ResetTotal);
        // What is typed goes into the entry, from its first place.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("999999"));
        QCOMPARE(d.dialog->ResetTotal->maskedText(), QStringLiteral("99:99:99"));
    }

    // A total of 3723 in a row means that nothing was changed. An entry that cannot be read gives
    // a second box and still hides the dialog, whereas No or closing the question leaves it open.
    void applyAsksAndSetsTheTotal_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer"); // MessageBox::Answer
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<QString>("shownTotal");
        const int yes = int(MessageBox::Answer::Yes);
        const QString bad = QStringLiteral("Bad DateTime Format !");
        QTest::newRow("zero") << "000000" << yes << QStringList{"The new Total is : 00:00:00"} << 0 << true
                              << "00:00:00";
        // The fields are not limited to 59: 99 * 3600 + 99 * 60 + 99 = 362439, which is shown
        // normalized as 100:40:39.
        QTest::newRow("minutes and seconds above 59")
            << "999999" << yes << QStringList{"The new Total is : 99:99:99"} << 362439 << true << "100:40:39";
        QTest::newRow("untouched") << "" << yes << QStringList{"The new Total is :   :  :  ", bad} << 3723 << true
                                   << "01:02:03";
        QTest::newRow("unfinished") << "1" << yes << QStringList{"The new Total is : 1 :  :  ", bad} << 3723 << true
                                    << "01:02:03";
        QTest::newRow("no") << "013000" << int(MessageBox::Answer::No) << QStringList{"The new Total is : 01:30:00"}
                            << 3723 << false << "01:02:03";
        QTest::newRow("question closed") << "013000" << int(MessageBox::Answer::Closed)
                                         << QStringList{"The new Total is : 01:30:00"} << 3723 << false << "01:02:03";
    }
    void applyAsksAndSetsTheTotal() {
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QStringList, boxes);
        QFETCH(int, total);
        QFETCH(bool, hidden);
        QFETCH(QString, shownTotal);
        Dialog d;
        QVERIFY(d.open());
        // Read after the dialog is open, so that anything written during the start is not taken
        // for an effect of the button.
        const QByteArray hiveBefore = d.hive();
        d.type(typed);
        d.m.boxes->setNextAnswer(MessageBox::Answer(answer));
        d.apply();

        const QList<MessageBox::Shown> shown = d.m.boxes->takeShown();
        QStringList texts;
        for (const MessageBox::Shown& box : shown)
            texts << box.text;
        QCOMPARE(texts, boxes);
        QCOMPARE(shown.first().caption, QStringLiteral("Information"));
        QCOMPARE(d.form->TotalSeconds(), total);
        // 3723 doubles as the mark for "unchanged" and the stored file is then compared byte for
        // byte. A row that really sets 01:02:03 would need a different check.
        if (total == 3723)
            QCOMPARE(d.hive(), hiveBefore);
        else
            QVERIFY2(d.hive().contains("\"Total\"=\"" + QByteArray::number(total) + "\"\n"), d.hive().constData());
        QCOMPARE(d.dialog->isHidden(), hidden);
        // The two spaces after the number belong to the caption's format and make sure the total
        // ends there.
        QVERIFY(d.titleAfterATick().contains(QStringLiteral("Total = ") + shownTotal + QStringLiteral("  ")));
    }

    void theRealQuestionTakesEnterForYesAndEscapeForNo_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("total");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 3723;
        QTest::newRow("Enter") << int(Qt::Key_Return) << 5400;
    }
    void theRealQuestionTakesEnterForYesAndEscapeForNo() {
        QFETCH(int, key);
        QFETCH(int, total);
        Dialog d;
        QVERIFY(d.open());
        d.type(QStringLiteral("013000"));
        // Real message boxes take over from the prepared answers until passOnTo(nullptr) below.
        d.m.boxes->passOnTo(platform::screenMessageBoxes());
        QString asked;
        QTimer answer;
        // apply() does not return while the box is open, so the key has to come from a timer that
        // fires inside the box's own event loop. It looks every 20 ms until a modal window is
        // there, then stops itself before answering.
        connect(&answer, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                answer.stop();
                // This is the object name that QMessageBox gives its text label.
                asked = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
                QTest::keyClick(box, Qt::Key(key));
            }
        });
        answer.start(20);
        d.apply();
        d.m.boxes->passOnTo(nullptr);
        QCOMPARE(asked, QStringLiteral("The new Total is : 01:30:00"));
        // Enter accepts 01:30:00, which is 3600 + 30 * 60 = 5400; Escape leaves the stored 3723.
        QCOMPARE(d.form->TotalSeconds(), total);
        QCOMPARE(d.dialog->isVisible(), key == Qt::Key_Escape);
    }

    void returnInACompleteEntryAppliesIt_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("total");
        QTest::newRow("complete") << "013000" << QStringList{"The new Total is : 01:30:00"} << 5400;
        QTest::newRow("unfinished: nothing yet") << "0130" << QStringList{} << 3723;
    }
    // With four of six digits typed, Return neither asks nor complains, so an empty box list goes
    // together with a dialog that is still visible. The prepared Yes is then left unused.
    void returnInACompleteEntryAppliesIt() {
        QFETCH(QString, typed);
        QFETCH(QStringList, boxes);
        QFETCH(int, total);
        Dialog d;
        QVERIFY(d.open());
        d.type(typed);
        d.m.boxes->setNextAnswer(MessageBox::Answer::Yes);
        QTest::keyClick(d.dialog->ResetTotal, Qt::Key_Return);
        QCOMPARE(d.m.boxes->takeShownTexts(), boxes);
        QCOMPARE(d.form->TotalSeconds(), total);
        QCOMPARE(d.dialog->isVisible(), boxes.isEmpty());
    }

    void theClockButtonIsReachedByTabAndNamed() {
        Dialog d;
        QVERIFY(d.open());
        TSettingsForm* dialog = d.dialog;
        QCOMPARE(dialog->SpeedButton1->toolTip(), QStringLiteral("Set the total"));
        // Asks the accessibility interface, which is where a screen reader gets the name from,
        // rather than reading a widget property.
        const auto name = [](QWidget* widget) {
            return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
        };
        QCOMPARE(name(dialog->SpeedButton1), QStringLiteral("Set the total"));
        QCOMPARE(name(dialog->ResetTotal), dialog->Label1->text());
        // Completed before the Tab, since an unfinished entry would hold the focus back with an
        // error box.
        d.type(QStringLiteral("013000"));
        QTest::keyClick(dialog->ResetTotal, Qt::Key_Tab);
        QVERIFY(dialog->SpeedButton1->hasFocus());
        // On to OK, and back.
        QTest::keyClick(dialog->SpeedButton1, Qt::Key_Tab);
        QVERIFY(dialog->BitBtn1->hasFocus());
        // Qt delivers Shift+Tab as Key_Backtab with the Shift modifier.
        QTest::keyClick(dialog->BitBtn1, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(dialog->SpeedButton1->hasFocus());
        d.m.boxes->setNextAnswer(MessageBox::Answer::Yes);
        QTest::keyClick(dialog->SpeedButton1, Qt::Key_Space);
        QCOMPARE(d.m.boxes->takeShownTexts(), QStringList{QStringLiteral("The new Total is : 01:30:00")});
        QCOMPARE(d.form->TotalSeconds(), 5400);
    }

    void theKeyboardComesBackAfterABox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("tab");           // Tab out of the entry, else a click on the clock button
        QTest::addColumn<QString>("boxCaption"); // the box that comes
        QTest::newRow("the question answered No") << "013000" << false << "Information";
        QTest::newRow("the invalid-input error") << "01" << true << "Error";
    }
    // Both ways to a box are tried with real windows, because the activation and focus changes on
    // closing them are the subject here.
    void theKeyboardComesBackAfterABox() {
        QFETCH(QString, typed);
        QFETCH(bool, tab);
        QFETCH(QString, boxCaption);
        Dialog d;
        QVERIFY(d.open());
        d.type(typed);
        d.m.boxes->passOnTo(platform::screenMessageBoxes());
        QString caption;
        QTimer answer;
        connect(&answer, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            // A modal window can be registered before it is on the screen; the key is held back
            // until it is visible.
            if (!box || !box->isVisible())
                return;
            answer.stop();
            caption = box->windowTitle();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        answer.start(20);
        if (tab)
            QTest::keyClick(d.dialog->ResetTotal, Qt::Key_Tab);
        else
            d.apply();
        // Waits for both the recorded caption and the end of the box, which also covers a box that
        // opens only after the key click has returned.
        QVERIFY(waitFor([&] { return !caption.isEmpty() && !QApplication::activeModalWidget(); }));
        d.m.boxes->passOnTo(nullptr);
        QCOMPARE(caption, boxCaption);
        QVERIFY(waitFor([&] { return QApplication::activeWindow() == d.dialog; }));
        QCOMPARE(QApplication::focusWidget(), d.dialog->ResetTotal);
        // What is typed next goes to the entry.
        d.dialog->ResetTotal->setCursorPosition(0);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("02"));
        // Just the first field is compared, as the rows leave different text behind it: 30:00
        // after "013000", blanks after "01".
        QVERIFY2(d.dialog->ResetTotal->maskedText().startsWith(QStringLiteral("02")),
                 qPrintable(d.dialog->ResetTotal->maskedText()));
    }

    // The same separator has to appear in the entry and the question and be understood when the
    // text is turned into seconds: 01.30.00 gives 5400.
    void theLocalesSeparatorIsShownAndReadBack() {
        Dialog d(QLatin1Char('.'));
        QVERIFY(d.open());
        d.type(QStringLiteral("013000"));
        QCOMPARE(d.dialog->ResetTotal->displayText(), QStringLiteral("01.30.00"));
        d.apply();
        QCOMPARE(d.m.boxes->takeShownTexts(), QStringList{QStringLiteral("The new Total is : 01.30.00")});
        QCOMPARE(d.form->TotalSeconds(), 5400);
    }

    void okWithAnUnfinishedEntryKeepsTheDialogOpen() {
        Dialog d;
        QVERIFY(d.open());
        d.type(QStringLiteral("01"));
        QTest::mouseClick(d.dialog->BitBtn1, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(d.dialog->isVisible());
        QVERIFY(d.dialog->ResetTotal->hasFocus());
        // value(0) yields a default-constructed entry for an empty list, so a missing box is
        // reported as a failed comparison instead of an invalid access.
        QCOMPARE(d.m.boxes->takeShown().value(0).icon, MessageBox::Icon::Error);
        // Continues behind the "01" already there and so completes 01:30:00.
        d.type(QStringLiteral("3000"));
        QTest::mouseClick(d.dialog->BitBtn1, Qt::LeftButton);
        QVERIFY(d.dialog->isHidden());
        QVERIFY(d.m.boxes->takeShown().isEmpty());
        // OK closes the dialog without applying the entry; the total stays as stored.
        QCOMPARE(d.form->TotalSeconds(), 3723);
    }

    void theLabelShowsTheStoredTotalAsTheDialogIsShown() {
        Dialog d;
        QVERIFY(d.open());
        d.type(QStringLiteral("02"));
        // The fixture's clock stands at 14:03:27 here, so the end at 14:05:27 adds 120 s: 3723 +
        // 120 = 3843.
        d.m.callState(1, LINECALLSTATE_CONNECTED);
        // Shown again while it is open: brought to the front, the label left alone.
        d.m.setTime(12, 14, 5, 27);
        d.m.callState(1, LINECALLSTATE_IDLE);
        QCOMPARE(d.form->TotalSeconds(), 3843);
        d.form->Settings1Click();
        QCOMPARE(d.dialog->LabelTotal->text(), QStringLiteral("Total : 01:02:03"));
        // Hidden and shown again: the stored total, not the time of a running connection.
        d.m.callState(2, LINECALLSTATE_CONNECTED);
        d.m.setTime(12, 14, 6, 27);
        // Called directly, because a mouse click on OK would be stopped by the unfinished "02" and
        // leave the dialog open.
        d.dialog->BitBtn1Click();
        d.form->Settings1Click();
        QCOMPARE(d.dialog->LabelTotal->text(), QStringLiteral("Total : 01:04:03"));
        // The caption does count the running connection: 60 s on top of 01:04:03.
        QVERIFY(d.titleAfterATick().contains(QStringLiteral("Total = 01:05:03")));
        // The entry keeps what was typed.
        QCOMPARE(d.dialog->ResetTotal->maskedText(), QStringLiteral("02:  :  "));
    }

    void aConnectionEndingDuringTheQuestionIsReplacedByTheNewTotal() {
        Dialog d;
        QVERIFY(d.open());
        d.m.callState(1, LINECALLSTATE_CONNECTED);
        d.type(QStringLiteral("010000"));
        std::int32_t totalWhileAsked = 0;
        QByteArray hiveWhileAsked;
        // Runs while the question is up and ends the connection at that moment. It removes itself
        // first so that it acts for one box.
        d.m.boxes->setWhileShown([&] {
            d.m.boxes->setWhileShown({});
            d.m.setTime(12, 14, 5, 27);
            d.m.callState(1, LINECALLSTATE_IDLE);
            totalWhileAsked = d.form->TotalSeconds();
            hiveWhileAsked = d.hive();
        });
        d.m.boxes->setNextAnswer(MessageBox::Answer::Yes);
        d.apply();
        QCOMPARE(totalWhileAsked, 3843);
        QVERIFY(hiveWhileAsked.contains("\"Total\"=\"3843\"\n"));
        // The 120 s were added and saved while the question was open, then Yes replaced the whole
        // sum: the result is 3600, not 3720. The connection still keeps its line in the history.
        QCOMPARE(d.form->TotalSeconds(), 3600);
        QVERIFY(d.hive().contains("\"Total\"=\"3600\"\n"));
        QCOMPARE(d.form->HistoryLines().size(), 1);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included behind it.
QTEST_MAIN(TestSettingsForm)
#include "tst_SettingsForm.moc"
