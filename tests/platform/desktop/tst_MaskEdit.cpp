// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DateTime.h"
#include "platform/desktop/MaskEdit.h"
#include "platform/desktop/MessageBox.h"
#include "support/RecordingMessageBoxes.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using platform::MessageBox;
using platform::TMaskEdit;

namespace {

// Tests an edit with a time mask: what it shows, what text it gives back, and when it lets the
// focus go. The time separator is a setting of the whole process, so init() puts ':' back before
// each test, and a row with another one sets it before its edit is made. Tests that type use
// Window, which has to be activated before the first key. The box shown when leaving is refused
// goes to a recorder, where the test reads it.
void useTimeSeparator(QChar separator) {
    platform::FormatSettings settings = platform::FormatSettings::fromLocale(QLocale(QStringLiteral("en_GB")));
    settings.timeSeparator = separator;
    platform::setFormatSettings(settings);
}

// The edit and one button in an active window, the edit holding the focus, its boxes answered.
struct Window {
    // Shared with the edit: the edit shows its boxes here, and the test takes them out with
    // takeShown().
    std::shared_ptr<RecordingMessageBoxes> boxes = std::make_shared<RecordingMessageBoxes>();
    QWidget widget;
    // A child of widget, which deletes it, as it does the button. Members are made in the order
    // they are declared, so widget has to stand above both.
    TMaskEdit* edit = new TMaskEdit(&widget);
    QPushButton* button = new QPushButton(QStringLiteral("OK"), &widget);
    int clicks = 0;

    explicit Window(const QString& mask) {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(edit);
        layout->addWidget(button);
        edit->setEditMask(mask);
        edit->setMessageBoxes(boxes);
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    }
    // The window system activates a window in its own time, so this waits and gives false if it
    // does not happen. The cursor is put at 0 so that the first key fills the first place.
    bool activate() {
        widget.show();
        widget.activateWindow();
        if (!QTest::qWaitForWindowActive(&widget))
            return false;
        edit->setFocus();
        edit->setCursorPosition(0);
        return edit->hasFocus();
    }
};

} // namespace

class TestMaskEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { useTimeSeparator(QLatin1Char(':')); }

    void textHasABlankInEveryUnfilledPlace_data() {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        // The last field is the sign shown in an unfilled place, while the text has a blank there.
        // The 1 before it keeps the literals in the text: "01" shows as "01:**:**" and reads as
        // "01:  :  ".
        const QString time = QStringLiteral("!00:00:00;1;*");
        QTest::newRow("nothing typed") << time << QChar(':') << ""
                                       << "**:**:**"
                                       << "  :  :  ";
        QTest::newRow("hours only") << time << QChar(':') << "01"
                                    << "01:**:**"
                                    << "01:  :  ";
        QTest::newRow("one and a half hours") << time << QChar(':') << "013000"
                                              << "01:30:00"
                                              << "01:30:00";
        // The letter is dropped without using up a place, so the 1 and the 2 stand side by side in
        // the hours.
        QTest::newRow("letters are not taken") << time << QChar(':') << "1a2"
                                               << "12:**:**"
                                               << "12:  :  ";
        // An unescaped ':' in the mask stands for the separator in force, both on screen and in
        // the text.
        QTest::newRow("the locale's separator") << time << QChar('.') << "013000"
                                                << "01.30.00"
                                                << "01.30.00";
        // With 0 in the second field the ':' is shown but not read: two digits and two blanks,
        // four characters for five on screen.
        QTest::newRow("literals left out of the text") << "00:00;0;_" << QChar(':') << "12"
                                                       << "12:__"
                                                       << "12  ";
        // The backslash makes the ':' a plain literal, so it stays although the separator is '.'
        // in this row.
        QTest::newRow("a literal that is not a separator") << "00\\:00h;1; " << QChar('.') << "1234"
                                                           << "12:34h"
                                                           << "12:34h";
    }
    void textHasABlankInEveryUnfilledPlace() {
        QFETCH(QString, mask);
        QFETCH(QChar, separator);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        // Set before the window is made, because its constructor already gives the mask to the
        // edit.
        useTimeSeparator(separator);
        Window window(mask);
        QVERIFY(window.activate());
        QTest::keyClicks(window.edit, typed);
        QCOMPARE(window.edit->displayText(), shown);
        QCOMPARE(window.edit->maskedText(), text);
        QCOMPARE(window.edit->maskedText().size(), text.size());
    }

    void settingTheTextPutsEachDigitInItsPlace_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read");
        QTest::newRow("all blank") << "  :  :  "
                                   << "  :  :  ";
        // A digit belongs to its place: the 1 stays in the tens of the hours and does not move
        // next to the 3.
        QTest::newRow("gaps stay where they are") << "1 : 3: 5"
                                                  << "1 : 3: 5";
        QTest::newRow("complete") << "12:34:56"
                                  << "12:34:56";
        // Compared place by place: "ab" leaves both hours blank, "1x" keeps the 1, and "-5" keeps
        // the 5 in the second place.
        QTest::newRow("other characters leave the place unfilled") << "ab:1x:-5"
                                                                   << "  :1 : 5";
        QTest::newRow("too short") << "12"
                                   << "12:  :  ";
    }
    void settingTheTextPutsEachDigitInItsPlace() {
        QFETCH(QString, text);
        QFETCH(QString, read);
        TMaskEdit edit;
        edit.setEditMask(QStringLiteral("!00:00:00;1;*"));
        edit.setMaskedText(text);
        QCOMPARE(edit.maskedText(), read);
        // Text set by the program does not count as a change by the user.
        QVERIFY(!edit.isModified());
    }

    void leavingWithUnfilledPlacesIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byClick"); // else by Tab
        QTest::addColumn<bool>("refused");
        // An edit with nothing typed may be left, although all its places are unfilled; only a
        // half-filled one holds the focus.
        QTest::newRow("untouched, by Tab") << "" << false << false;
        QTest::newRow("untouched, by a click") << "" << true << false;
        QTest::newRow("unfinished, by Tab") << "12" << false << true;
        QTest::newRow("unfinished, by a click") << "12" << true << true;
        QTest::newRow("complete, by Tab") << "123456" << false << false;
        QTest::newRow("complete, by a click") << "123456" << true << false;
    }
    void leavingWithUnfilledPlacesIsRefused() {
        QFETCH(QString, typed);
        QFETCH(bool, byClick);
        QFETCH(bool, refused);
        Window window(QStringLiteral("!00:00:00;1;*"));
        QVERIFY(window.activate());
        QTest::keyClicks(window.edit, typed);
        if (byClick)
            QTest::mouseClick(window.button, Qt::LeftButton);
        else
            QTest::keyClick(window.edit, Qt::Key_Tab);
        // Lets events that are still waiting after the key or click run before the focus is looked
        // at.
        QCoreApplication::processEvents();

        QCOMPARE(window.edit->hasFocus(), refused);
        // A refused click must not reach the button, or the window would act on an unfinished
        // time. The condition reads as (byClick && !refused) ? 1 : 0.
        QCOMPARE(window.clicks, byClick && !refused ? 1 : 0);
        const QList<MessageBox::Shown> shown = window.boxes->takeShown();
        if (refused) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown.first().icon, MessageBox::Icon::Error);
            // The message quotes what is on screen, with the stars, and not the text with its
            // blanks.
            QVERIFY2(shown.first().text.startsWith(QStringLiteral("Invalid input \"12:**:**\"")),
                     qPrintable(shown.first().text));
        } else {
            QVERIFY(shown.isEmpty());
        }
    }

    void escapeUndoesTheChangeAndLetsTheFocusGo() {
        Window window(QStringLiteral("!00:00:00;1;*"));
        // Set before the edit gets the focus; this is the text that Escape has to bring back.
        window.edit->setMaskedText(QStringLiteral("01:00:00"));
        QVERIFY(window.activate());
        QTest::keyClick(window.edit, Qt::Key_Delete);
        // Delete blanks the place under the cursor and the digits after it do not move up: "01"
        // becomes " 1", not "1 ".
        QCOMPARE(window.edit->maskedText(), QStringLiteral(" 1:00:00"));
        QTest::keyClick(window.edit, Qt::Key_Escape);
        QCOMPARE(window.edit->maskedText(), QStringLiteral("01:00:00"));
        // After Escape no place is unfilled, so Tab moves on and no box is shown.
        QTest::keyClick(window.edit, Qt::Key_Tab);
        QVERIFY(window.button->hasFocus());
        QVERIFY(window.boxes->takeShown().isEmpty());
    }
};

QTEST_MAIN(TestMaskEdit)
#include "tst_MaskEdit.moc"
