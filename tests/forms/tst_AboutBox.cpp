// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/MonitorFixture.h"

#include "forms/AboutMon.h"
#include "platform/desktop/UrlLabel.h"
#include "platform/storage/MachineInfo.h"
#include "platform/storage/Registry.h"
#include "support/IconLog.h"
#include "support/OpenedLinks.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>

using platform::MessageBox;
using platform::RootKey;

namespace {

// Replaces the lookup of the machine's owner. The full-name field ends in commas, as passwd
// entries often do, and the tests expect "User : Ann Example", so nothing from the first comma on
// may reach the label.
std::optional<platform::machine::PasswdEntry> annExample() {
    return platform::machine::PasswdEntry{"ann", "Ann Example,,,"};
}

// An owner whose label is wider than the panel, for the test of cut texts. The commas at the end
// must again be left out.
std::optional<platform::machine::PasswdEntry> longOwner() {
    return platform::machine::PasswdEntry{"ann", "Annabel Theodora Fitzwilliam-Montgomery,,,"};
}

// WCAG's contrast ratio of two colours: 1 for the same, 21 for black on white.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each sRGB channel is made linear first, then weighted. The weights add
    // up to 1, so white gives 1 and black 0, and the ratio below becomes 1.05 / 0.05 = 21.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger luminance on top makes the order of the two colours irrelevant and keeps
    // the result at 1 or more. The added 0.05 also keeps the divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a label's text as drawn: its most common pixel is the background, its pixel
// farthest from that the ink.
double drawnContrast(QWidget* label) {
    // Works on the rendered pixels, not on the palette, so a colour set in any other way is
    // measured too.
    const QImage image = label->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // If no pixel has the value 0, its count reads as 0 and the first colour met replaces it. With
    // equal counts the colour met first stays.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background))
            background = it.key();
    // 1 is the ratio of a colour to itself, so a label that draws no visible text returns 1 and
    // fails a check for legible contrast.
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    return best;
}

// What a GNOME user in dark mode gets: window text #f0f0f0 on #323232, light blue links.
QPalette darkPalette() {
    // The constructor derives a whole palette from this one button colour; the calls below then
    // fix the roles whose exact colours matter here.
    QPalette dark(QColor(50, 50, 50));
    dark.setColor(QPalette::Window, QColor(50, 50, 50));
    dark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    dark.setColor(QPalette::Base, QColor(45, 45, 45));
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    dark.setColor(QPalette::Link, QColor(138, 180, 248));
    dark.setColor(QPalette::LinkVisited, QColor(198, 160, 246));
    return dark;
}

// Presses OK once the box is up and `ready` holds.
void pressOkWhen(std::function<bool()> ready, std::function<void()> meanwhile = {}) {
    // Must be called before the box is opened: exec() blocks the test, so the press has to come
    // from a timer running in the box's own event loop. The timer lives on the heap and the
    // callbacks are copied into the lambda, because this function has returned by the time they
    // run.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, ready, meanwhile] {
        auto* AboutBox = qobject_cast<TAboutBox*>(QApplication::activeModalWidget());
        // Not yet: the timer simply tries again 10 ms later. The cast also passes over a modal
        // window of another type.
        if (!AboutBox || !AboutBox->isVisible() || !ready())
            return;
        // Runs while the box is still open, which is the one chance for a test to look at it or
        // use it between opening and closing.
        if (meanwhile)
            meanwhile();
        // deleteLater() only queues the deletion, so the timer can still be stopped in the next
        // line. Stopping it before the click means that one call presses OK only once.
        poll->deleteLater();
        poll->stop();
        // The click ends the box's exec(), so the blocked test carries on with its checks.
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
    });
    poll->start(10);
}

} // namespace

// Tests of the About box against a fixture rebuilt for each one. A test first alters the fixture's
// services, then either builds its own box from them or uses the one the main window holds, which
// About1Click opens. Where a box is run modally, pressOkWhen is set up beforehand to act in it and
// close it.
class TestAboutBox : public QObject {
    Q_OBJECT

    std::unique_ptr<MonitorFixture> m_m;

    // This machine as the test makes it: its owner, its organization and its processor.
    void makeMachine(bool organization, bool cpuinfo) {
        // Both directories are made under the fixture's private home, whatever the flags say; a
        // flag that is false leaves out just the file. Call this before building the box, whose
        // labels are filled by the time its constructor returns.
        const QString etc = m_m->env.home() + QStringLiteral("/etc");
        const QString proc = m_m->env.home() + QStringLiteral("/proc");
        QDir().mkpath(etc);
        QDir().mkpath(proc);
        if (organization)
            TestEnv::write(etc + QStringLiteral("/organization"), "Example Club\n");
        if (cpuinfo)
            QVERIFY(QFile::copy(QStringLiteral(KONNARIT_SOURCE_DIR "/tests/data/registry/cpuinfo-x86"),
                                proc + QStringLiteral("/cpuinfo")));
        // Sends the box to these directories and to annExample, so the expected labels don't
        // depend on the computer that runs the tests.
        m_m->services.machine = {etc, proc, &annExample};
    }

private Q_SLOTS:
    // The icon names are kept in a static list shared by all tests, so it is cleared here, after
    // start(), to drop whatever the window's start has recorded.
    void init() {
        m_m = std::make_unique<MonitorFixture>();
        m_m->start();
        IconLog::names().clear();
    }
    // Qt Test calls this after a failed test as well, so the main window never lasts into the next
    // one.
    void cleanup() { m_m.reset(); }

    void looksAsDesigned() {
        TAboutBox box{m_m->services};
        QCOMPARE(box.windowTitle(), QStringLiteral("About Konnarit"));
        QVERIFY(box.windowFlags().testFlag(Qt::Tool));
        // Equal minimum and maximum sizes are what keep the user from resizing the box.
        QCOMPARE(box.minimumSize(), QSize(312, 273));
        QCOMPARE(box.maximumSize(), QSize(312, 273));
        QVERIFY(!box.windowIcon().isNull());
        QCOMPARE(box.Panel1->geometry(), QRect(8, 6, 297, 233));
        QCOMPARE(box.OKButton->geometry(), QRect(127, 244, 75, 25));
        QVERIFY(box.OKButton->isDefault());
        QCOMPARE(box.Label1->text(), QStringLiteral("Orlanvo "));
        QCOMPARE(box.ProductName->text(), QStringLiteral("Konnarit"));
        // The pattern has no end anchor: any version with two numbers passes, and so does one with
        // more text behind it.
        QVERIFY2(QRegularExpression(QStringLiteral("^Version \\d+\\.\\d+")).match(box.Version->text()).hasMatch(),
                 qPrintable(box.Version->text()));
        QCOMPARE(box.Timer1->interval(), 200);
        // The pink circle sits in the middle of its place.
        const QImage circle = box.Shape2->grab().toImage();
        QCOMPARE(QColor(circle.pixel(circle.width() / 2, circle.height() / 2)), QColor(255, 128, 128));
    }

    void showsTheFactsOfThisMachine_data() {
        QTest::addColumn<bool>("organization");
        QTest::addColumn<bool>("cpuinfo");
        QTest::addColumn<QStringList>("labels"); // user, organization, processor
        const QString cpu = QStringLiteral("CPU : Intel(R) Xeon(R) CPU E5-2670 0 @ 2.60GHz");
        QTest::newRow("all three") << true << true
                                   << QStringList{"User : Ann Example", "Organization : Example Club", cpu};
        QTest::newRow("no organization") << false << true << QStringList{"User : Ann Example", "Organization : ", cpu};
        // A fact that can't be found leaves its caption standing with nothing after it.
        QTest::newRow("processor not known")
            << true << false << QStringList{"User : Ann Example", "Organization : Example Club", "CPU : "};
    }
    void showsTheFactsOfThisMachine() {
        QFETCH(bool, organization);
        QFETCH(bool, cpuinfo);
        QFETCH(QStringList, labels);
        makeMachine(organization, cpuinfo);
        TAboutBox box{m_m->services};
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{box.Label2->text(), box.Label3->text(), box.Label4->text()}), labels);
        // A missing file counts as an unknown fact, not as an error, so no message may appear.
        QVERIFY(m_m->boxes->takeShown().isEmpty());
    }

    void eachFactStandsAlone_data() {
        QTest::addColumn<QByteArray>("hive");
        QTest::addColumn<QStringList>("labels"); // user, organization, processor
        QTest::addColumn<QString>("error");      // the start of the error shown, if any
        // A value belongs to the last key line above it, so the owner and organization lines have
        // to follow this one, while the processor's text brings its own key.
        const QByteArray version = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n";
        const QByteArray owner = "\"RegisteredOwner\"=\"Ann\"\n";
        const QByteArray organization = "\"RegisteredOrganization\"=\"Club\"\n";
        const QByteArray cpu = "[HKEY_CURRENT_USER\\Enum\\Root\\*PNP0C01\\0000]\n\"CPU\"=\"Chip\"\n";
        const QStringList all{"User : Ann", "Organization : Club", "CPU : Chip"};
        QTest::newRow("all three") << version + owner + organization + cpu << all << "";
        QTest::newRow("no version key") << cpu << QStringList{"User : ", "Organization : ", "CPU : Chip"} << "";
        QTest::newRow("no owner value") << version + organization + cpu
                                        << QStringList{"User : ", "Organization : Club", "CPU : Chip"} << "";
        QTest::newRow("no organization value")
            << version + owner + cpu << QStringList{"User : Ann", "Organization : ", "CPU : Chip"} << "";
        QTest::newRow("no processor key")
            << version + owner + organization << QStringList{"User : Ann", "Organization : Club", "CPU : "} << "";
        // A value of the wrong type costs more than a missing one: the organization and processor
        // are present here, yet their labels stay empty too. In the next row the fault comes at
        // the processor, and the two facts before it are kept.
        QTest::newRow("owner not text") << version + "\"RegisteredOwner\"=dword:00000001\n" + organization + cpu
                                        << QStringList{"User : ", "Organization : ", "CPU : "}
                                        << "Invalid data type for 'RegisteredOwner'";
        QTest::newRow("processor not text")
            << version + owner + organization + "[HKEY_CURRENT_USER\\Enum\\Root\\*PNP0C01\\0000]\n\"CPU\"=hex:01\n"
            << QStringList{"User : Ann", "Organization : Club", "CPU : "} << "Invalid data type for 'CPU'";
    }
    void eachFactStandsAlone() {
        QFETCH(QByteArray, hive);
        QFETCH(QStringList, labels);
        QFETCH(QString, error);
        QDir().mkpath(m_m->env.settingsDir());
        TestEnv::write(platform::userHivePath(), hive);
        // The hive text above has its keys under HKEY_CURRENT_USER, so the machine's facts are
        // looked for under that root.
        m_m->services.machineRoot = RootKey::CurrentUser;
        TAboutBox box{m_m->services};
        QCOMPARE((QStringList{box.Label2->text(), box.Label3->text(), box.Label4->text()}), labels);
        const QList<MessageBox::Shown> shown = m_m->boxes->takeShown();
        if (error.isEmpty()) {
            QVERIFY(shown.isEmpty());
            return;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, MessageBox::Icon::Error);
        // The table holds only the start of the message, hence the prefix check; the full text is
        // printed on failure.
        QVERIFY2(shown.first().text.startsWith(error), qPrintable(shown.first().text));
        // Created and usable all the same.
        pressOkWhen([] { return true; });
        // Accepted shows that the box still opened and closed by its OK button after the error.
        QCOMPARE(box.exec(), int(QDialog::Accepted));
    }

    void opensCentredThenWhereItWasLeftWithTheSameTexts() {
        makeMachine(true, true);
        // The main window's own box, the same object in both openings below. A box built by the
        // test would say nothing about the place being remembered.
        TAboutBox& box = m_m->form->aboutWindow();
        const QStringList texts{box.Label2->text(), box.Label3->text(), box.Label4->text()};
        QPoint firstCentre;
        pressOkWhen([] { return true; },
                    [&] {
                        // The centre is noted before the move, since afterwards it would describe
                        // the new place.
                        firstCentre = box.frameGeometry().center();
                        box.move(40, 50);
                    });
        m_m->form->About1Click();
        const QRect screen = box.screen()->availableGeometry();
        // Two pixels of slack, counted over both axes together, allow for rounding when odd widths
        // and heights are halved.
        QVERIFY2((firstCentre - screen.center()).manhattanLength() <= 2, qPrintable(QString::number(firstCentre.x())));

        QPoint secondPlace;
        // Needs a second call, because the first timer ended with its click.
        pressOkWhen([] { return true; }, [&] { secondPlace = box.pos(); });
        m_m->form->About1Click();
        QCOMPARE(secondPlace, QPoint(40, 50));
        QCOMPARE((QStringList{box.Label2->text(), box.Label3->text(), box.Label4->text()}), texts);
    }

    void readsUnderADarkTheme() {
        const QPalette before = QApplication::palette();
        // The palette belongs to the whole application and a failing check returns at once, so a
        // scope guard puts the old one back on every way out.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        QApplication::setPalette(darkPalette());
        makeMachine(true, true);
        TAboutBox box{m_m->services};
        box.show();
        // Waits until the window is really on screen, so that the labels are laid out before they
        // are grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (QWidget* text : std::initializer_list<QWidget*>{box.Label1, box.ProductName, box.Version, box.Notice,
                                                             box.UrlLabel2, box.Label2, box.Label3, box.Label4}) {
            const double ratio = drawnContrast(text);
            // 4.5 is WCAG's AA minimum for text of normal size. The dark palette's #f0f0f0 on
            // #323232 gives about 11, whereas black text left on that background would give only
            // about 1.6. The object name tells which label failed.
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2").arg(text->objectName()).arg(ratio)));
        }
        // The design's own colour stays.
        const QImage circle = box.Shape2->grab().toImage();
        QCOMPARE(QColor(circle.pixel(circle.width() / 2, circle.height() / 2)), QColor(255, 128, 128));
    }

    void longFactsAreCutWithTheWholeTextAtHand() {
        makeMachine(true, false);
        // Has to follow makeMachine, which sets the lookup to annExample. The processor file was
        // left out there for the same reason: this test writes its own.
        m_m->services.machine.passwd = &longOwner;
        const QString proc = m_m->env.home() + QStringLiteral("/proc");
        TestEnv::write(proc + QStringLiteral("/cpuinfo"),
                       "processor\t: 0\nmodel name\t: AMD Ryzen 9 7950X3D 16-Core Processor\n\n");
        TAboutBox box{m_m->services};
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QString cpu = QStringLiteral("CPU : AMD Ryzen 9 7950X3D 16-Core Processor");
        const QString user = QStringLiteral("User : Annabel Theodora Fitzwilliam-Montgomery");
        for (QLabel* label : {box.Label4, box.Label2}) {
            const QString whole = label == box.Label4 ? cpu : user;
            QCOMPARE(label->text(), whole);
            QCOMPARE(label->toolTip(), whole);
            QCOMPARE(QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name), whole);
            // Within the panel, short of its bevel, where the whole text would run past it.
            QVERIFY(label->fontMetrics().horizontalAdvance(whole) > box.Panel1->width() - label->x());
            // right() is the last column inside the label, so this leaves the panel's outermost
            // two columns free.
            QVERIFY2(label->geometry().right() < box.Panel1->width() - 2, qPrintable(QString::number(label->width())));
            // Cut visibly: the ellipsis is drawn at the end, where the label's ink ends.
            const QImage drawn = label->grab().toImage();
            // Works out the cut text from the label's own font and width, so the check holds
            // whatever font the machine has.
            const QString shown = label->fontMetrics().elidedText(whole, Qt::ElideRight, label->contentsRect().width());
            QVERIFY(shown.endsWith(QChar(0x2026)));
            // Same size and format as the grabbed picture, since the two are compared as whole
            // images below.
            QImage expected(drawn.size(), drawn.format());
            expected.fill(label->palette().color(label->backgroundRole()));
            {
                // The inner block ends the painter before the image is compared.
                QPainter painter(&expected);
                painter.setFont(label->font());
                painter.setPen(label->palette().color(label->foregroundRole()));
                painter.drawText(label->contentsRect(), int(label->alignment()), shown);
            }
            // Comparing every pixel checks font, colour, alignment and ellipsis at once.
            QCOMPARE(drawn, expected);
        }
        // A short fact is not cut and needs no tooltip.
        QCOMPARE(box.Label3->toolTip(), QString());
    }

    void theTrayTurnsWhileTheBoxIsOpen() {
        // The main window that turns the tray, with its pictures recorded.
        m_m.reset();
        // The icon source has to be replaced between building the fixture and start(), because
        // start() creates the main window from the services. That is why the fixture made by
        // init() can't be used here.
        m_m = std::make_unique<MonitorFixture>();
        m_m->services.iconSource = &IconLog::none;
        m_m->start();
        IconLog::names().clear();
        m_m->form->aboutWindow();
        // Nothing while hidden.
        QTest::qWait(450);
        QVERIFY(IconLog::names().isEmpty());
        // Nine pictures are one full round of eight plus the return to the first, which shows that
        // the cycle wraps.
        pressOkWhen([] { return IconLog::names().size() >= 9; });
        m_m->form->About1Click();
        const QStringList cycle{"ICON_1", "ICON_2", "ICON_3", "ICON_4", "ICON_5",
                                "ICON_6", "ICON_7", "ICON_8", "ICON_1"};
        // Only the first nine are compared, because closing the box may add more names to the
        // list.
        QCOMPARE(IconLog::names().mid(0, 9), cycle);
        // Closed: the first picture again, and the turning stops.
        QCOMPARE(IconLog::names().last(), QStringLiteral("ICON_1"));
        // The number runs one ahead of the picture: it is 2 while ICON_1 is the last one set.
        QCOMPARE(m_m->form->IconFrame, 2);
        const QStringList closed = IconLog::names();
        // 450 ms is more than two of the timer's 200 ms intervals, so a timer still turning the
        // tray would have added names by now.
        QTest::qWait(450);
        QCOMPARE(IconLog::names(), closed);
    }

    void itsTimerTicksOnlyWhileItIsShown() {
        // Hidden, its handler does nothing: the idle program need not wake for it.
        TAboutBox& box = m_m->form->aboutWindow();
        QVERIFY(!box.Timer1->isActive());
        bool activeWhileOpen = false;
        // The state has to be read from inside the open box; once About1Click returns, the box is
        // closed again.
        pressOkWhen([] { return true; }, [&] { activeWhileOpen = box.Timer1->isActive(); });
        m_m->form->About1Click();
        QVERIFY(activeWhileOpen);
        QVERIFY(!box.Timer1->isActive());
    }

    void theMailLinkIsReachedByTabAndOpenedByTheKeyboard_data() {
        QTest::addColumn<int>("key");
        // Return and the keypad's Enter are different key codes in Qt, so each gets its own row.
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void theMailLinkIsReachedByTabAndOpenedByTheKeyboard() {
        QFETCH(int, key);
        OpenedLinks opened;
        // Collects the links instead of starting a mail program. It is set before the box is built
        // from the services, and `opened` is declared before the box so that it outlives it.
        m_m->services.openUrl = opened.opener();
        TAboutBox box{m_m->services};
        QWidget* focusAtFirst = nullptr;
        QWidget* focusAfterTab = nullptr;
        bool openAfterKey = false;
        // Being visible isn't enough here: focus and key presses depend on the box being the
        // active window, so the press waits for that.
        pressOkWhen([] { return qobject_cast<TAboutBox*>(QApplication::activeWindow()) != nullptr; },
                    [&] {
                        focusAtFirst = QApplication::focusWidget();
                        QTest::keyClick(focusAtFirst, Qt::Key_Tab);
                        focusAfterTab = QApplication::focusWidget();
                        QTest::keyClick(focusAfterTab, Qt::Key(key));
                        // Read before pressOkWhen clicks OK; a key that had closed the box would
                        // show up as false.
                        openAfterKey = box.isVisible();
                    });
        box.exec();
        // The checks wait until exec() has returned, because a failing one inside the callback
        // would leave only the callback and not the test.
        QCOMPARE(focusAtFirst, box.OKButton);
        QCOMPARE(focusAfterTab, box.UrlLabel2);
        // The caption starts with "mailto: ", eight characters with the space. mid(8) drops them,
        // and the expected link is put together again without the space.
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl(QStringLiteral("mailto:") + box.UrlLabel2->text().mid(8))});
        // The key opened the link; it did not press OK.
        QVERIFY(openAfterKey);
    }

    void aScreenReaderMeetsTheMailLinkAsALink() {
        OpenedLinks opened;
        m_m->services.openUrl = opened.opener();
        TAboutBox box{m_m->services};
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(box.UrlLabel2);
        QVERIFY(link);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), box.UrlLabel2->text());
        QVERIFY(link->state().focusable);
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Follows the link through the accessibility interface alone, with no mouse, key or
        // visible box.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened.urls().size(), 1);
    }

    void ourOwnTextIsNoSmallerThanTheBoxsFont() {
        TAboutBox box{m_m->services};
        // QFontInfo reports the size really used, in pixels, even for a font that was set in
        // points; QFont::pixelSize() would return -1 for such a font.
        const int formPixels = QFontInfo(box.font()).pixelSize();
        QVERIFY2(QFontInfo(box.Notice->font()).pixelSize() >= formPixels,
                 qPrintable(QString::number(QFontInfo(box.Notice->font()).pixelSize())));
        // Within the panel, on its line between the version and the link.
        QCOMPARE(box.Notice->pos(), QPoint(88, 96));
        QVERIFY(box.Notice->geometry().right() < box.Panel1->width() - 2);
        QVERIFY(box.Notice->geometry().bottom() < box.UrlLabel2->y());
    }

    void theMailLinkCopiesItsCaptionAndOpensTheMailProgram() {
        OpenedLinks opened;
        m_m->services.openUrl = opened.opener();
        TAboutBox box{m_m->services};
        platform::TUrlLabel* link = box.UrlLabel2;
        const QString caption = link->text();
        QVERIFY2(caption.startsWith(QStringLiteral("mailto: ")) && caption.contains(QLatin1Char('@')),
                 qPrintable(caption));
        pressOkWhen([] { return true; },
                    [&] {
                        // The event goes straight to the link, which builds its context menu in
                        // answer. The menu's first action is the one that copies the caption.
                        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3),
                                                link->mapToGlobal(QPoint(3, 3)));
                        QApplication::sendEvent(link, &event);
                        link->contextMenu()->actions().value(0)->trigger();
                        // The menu is closed before the click, since an open popup would take the
                        // mouse press meant for the link.
                        link->contextMenu()->close();
                        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(3, 3));
                    });
        box.exec();
        QCOMPARE(QApplication::clipboard()->text(), caption);
        // The clipboard gets the caption word for word, with the space after the colon, while the
        // opened link has none.
        QCOMPARE(opened.urls(), QList<QUrl>{QUrl(QStringLiteral("mailto:") + caption.mid(8))});
        QVERIFY(opened.urls().first().isValid());
    }
};

// Supplies main() with an application object and runs the private slots as tests. The .moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestAboutBox)
#include "tst_AboutBox.moc"
