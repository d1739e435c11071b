// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/MonitorFixture.h"
#include "forms/PrintMon.h"
#include "platform/Errors.h"
#include "support/LongHistory.h"
#include "support/ProcessReads.h"
#include "support/ReadOnlyFolder.h"
#include "support/Wait.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>

using platform::MessageBox;
using namespace platform::tapi;

namespace {

// The dates are out of order on purpose: a third line of 12/09 follows the one of 13/09, so that
// date comes up in two separate runs. The lines of September last 3600, 30, 5 and 1 seconds, 3636
// together or 01:00:36; October has 1800. One line ends after its separator with no name, and one
// name holds two spaces itself, the same as the gap between fields.
const QByteArray ThreeDays = "12/09/1998 10:00:00  12/09/1998 11:00:00  01:00:00  Office\r\n"
                             "12/09/1998 20:00:00  12/09/1998 20:00:30  00:00:30  \r\n"
                             "13/09/1998 10:00:00  13/09/1998 10:00:05  00:00:05  My  ISP\r\n"
                             "12/09/1998 22:00:00  12/09/1998 22:00:01  00:00:01  Home\r\n"
                             "01/10/1998 09:00:00  01/10/1998 09:30:00  00:30:00  Office\r\n";

// Volumes of four of the five connections of ThreeDays; the one of 20:00 is older than them.
const QByteArray ThreeDaysUsage = "12/09/1998 10:00:00  12/09/1998 11:00:00  1240000000  86300000\r\n"
                                  "13/09/1998 10:00:00  13/09/1998 10:00:05  5000  0\r\n"
                                  "12/09/1998 22:00:00  12/09/1998 22:00:01  999  1\r\n"
                                  "01/10/1998 09:00:00  01/10/1998 09:30:00  2500000  120000\r\n";

// A connection whose name is longer than its column, and one whose name fits.
const QByteArray LongName =
    "12/09/1998 10:00:00  12/09/1998 11:00:00  01:00:00  Vodafone Mobile Broadband (Huawei E3372)\r\n"
    "12/09/1998 20:00:00  12/09/1998 20:00:30  00:00:30  Home\r\n";
// Volumes for the first line of LongName alone, so its second row has neither a cut name nor bytes
// to tell.
const QByteArray LongNameUsage = "12/09/1998 10:00:00  12/09/1998 11:00:00  1240000000  86300000\r\n";

// The tree as an outline, a node a line, indented by level; "+" marks an expanded node.
QStringList outline(const QTreeWidget* tree) {
    QStringList lines;
    // A std::function, not auto, because the lambda calls itself. It holds itself by reference,
    // which is good while outline runs and no longer.
    const std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* node, int level) {
        // The "+" comes after the indent, so an expanded month reads "    +September 98 ...". It
        // tells the expanded flag and not whether there are children: an empty history gives
        // "+Konnarit" with nothing below it.
        lines.append(QString(level * 4, QLatin1Char(' ')) + (node->isExpanded() ? QStringLiteral("+") : QString()) +
                     node->text(0));
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return lines;
}

// The list's rows from top to bottom, the text of their four columns and nothing else. Tooltips
// are left out, so tests of those read the items themselves.
QList<QStringList> rows(const QTreeWidget* list) {
    QList<QStringList> result;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = list->topLevelItem(i);
        result.append({row->text(0), row->text(1), row->text(2), row->text(3)});
    }
    return result;
}

// The picture a node shows: its selected picture while it is selected.
int shownPicture(const QTreeWidgetItem* node) {
    // Both indices come from TForm2, so this follows what the window recorded for the node; the
    // pixels of the icon are compared separately in choosingANodeListsItsDay.
    return node->isSelected() ? TForm2::selectedIndex(node) : TForm2::imageIndex(node);
}

// Chooses a node as a user does, by a left click at the middle of its line. The node needs a place
// in the view: under a folded parent visualItemRect is empty and the click would land elsewhere,
// so callers expand the month before they click a day.
void click(QTreeWidget* tree, QTreeWidgetItem* node) {
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(node).center());
}

} // namespace

// Tests the history window through files, clicks and labels. The usual path is to write
// Monitor.log, and where needed Monitor.usage and Monitor.ini, and call LoadListView, which
// rebuilds the tree and the captions. Then a click on a node, or LoadListVue with a node's text,
// fills the list, and outline() and rows() turn both views into values to compare. Files must be
// written before the rebuild that is to see them. Each test makes its own fixture, so no window is
// carried from one to the next.
class TestHistoryWindow : public QObject {
    Q_OBJECT

    struct Window {
        // The form exists only once the fixture has started, so the pointers are filled here and
        // not in their initializers. Both are borrowed: nothing in Window deletes them.
        Window() {
            form = m.start();
            form2 = &form->historyWindow();
        }
        MonitorFixture m;
        TForm1* form = nullptr;
        TForm2* form2 = nullptr;
        // Looked up at every call and not stored, so after a rebuild it is the tree's present
        // first node. Pointers to nodes taken before a rebuild should be fetched again in the same
        // way.
        QTreeWidgetItem* root() const { return form2->TreeView1->topLevelItem(0); }
    };

private Q_SLOTS:
    // Places are relative to the named parent, not to the window. The splitter covers x 183 to 186
    // of Panel3, so it lies over the last two columns of the tree, which ends at 184, and the
    // first column of the list, which starts at 186.
    void layoutIsTheDesign_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("place");
        QTest::newRow("OKButton") << "OKButton"
                                  << "Form2" << QRect(487, 272, 75, 25);
        QTest::newRow("BitBtn1") << "BitBtn1"
                                 << "Form2" << QRect(312, 272, 73, 25);
        QTest::newRow("BitBtn2") << "BitBtn2"
                                 << "Form2" << QRect(400, 272, 73, 25);
        QTest::newRow("Panel3") << "Panel3"
                                << "Form2" << QRect(2, 0, 607, 260);
        QTest::newRow("TreeView1") << "TreeView1"
                                   << "Panel3" << QRect(2, 24, 183, 233);
        QTest::newRow("Panel1") << "Panel1"
                                << "Panel3" << QRect(2, 2, 183, 20);
        QTest::newRow("Split") << "Split"
                               << "Panel3" << QRect(183, 24, 4, 232);
        QTest::newRow("ListView1") << "ListView1"
                                   << "Panel3" << QRect(186, 24, 418, 233);
        QTest::newRow("Panel2") << "Panel2"
                                << "Panel3" << QRect(187, 2, 418, 20);
    }
    void layoutIsTheDesign() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, place);
        Window w;
        // Found by object name at any depth, so the control must carry the design's name. The
        // parent is compared next, because the same rectangle in another parent would be another
        // place on the screen.
        const QWidget* control = w.form2->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->geometry(), place);
    }

    void windowAndControlSettings() {
        Window w;
        TForm2& f = *w.form2;
        QCOMPARE(f.windowTitle(), QStringLiteral("History"));
        // The smallest and the largest size are equal, so the window cannot be resized.
        QCOMPARE(f.minimumSize(), QSize(609, 305));
        QCOMPARE(f.maximumSize(), QSize(609, 305));
        // The mask drops the hints and leaves the window type, which is compared whole. Qt::Tool
        // shares bits with Qt::Dialog and Qt::Popup, so a plain "flags & Qt::Tool" would be true
        // for those too.
        QVERIFY((f.windowFlags() & Qt::WindowType_Mask) == Qt::Tool);
        QVERIFY(f.OKButton->isDefault());
        QCOMPARE(f.OKButton->text(), QStringLiteral("OK"));
        QCOMPARE(f.BitBtn1->text(), QStringLiteral("  &Print"));
        QCOMPARE(f.BitBtn2->text(), QStringLiteral("  &Clear"));
        // The disabled picture has to differ from the normal one, or a greyed button would look as
        // if it could be pressed.
        for (const QPushButton* button : {f.BitBtn1, f.BitBtn2}) {
            const QImage normal = button->icon().pixmap(16, 16).toImage();
            const QImage greyed = button->icon().pixmap(16, 16, QIcon::Disabled).toImage();
            QVERIFY(!normal.isNull());
            QVERIFY(normal != greyed);
        }
        QCOMPARE(f.ImageList1.size(), 2);
        for (const QPixmap& picture : f.ImageList1) {
            QCOMPARE(picture.size(), QSize(16, 16));
            QVERIFY(picture.hasAlphaChannel());
        }
        // Two different pictures: index 0 is the closed folder and index 1 the open one, as
        // choosingANodeListsItsDay checks in the drawn icons.
        QVERIFY(f.ImageList1.at(0).toImage() != f.ImageList1.at(1).toImage());
        QCOMPARE(f.Panel1->text(), QStringLiteral("  All Connections"));
        QVERIFY(f.Panel1->alignment() & Qt::AlignLeft);
        QCOMPARE(f.Panel2->text(), QStringLiteral("Connections"));
        QVERIFY(f.Panel2->alignment() & Qt::AlignHCenter);
        QVERIFY(!f.TreeView1->rootIsDecorated());
        QCOMPARE(f.TreeView1->indentation(), 19);
        // Before the first rebuild the root stands alone and folded, hence no "+".
        QCOMPARE(outline(f.TreeView1), QStringList{"Konnarit"});
        // The root starts with the open folder as its selected picture. A rebuild sets it to 0, as
        // rebuildShowsTotalsCountAndFoldedDays expects.
        QCOMPARE(TForm2::selectedIndex(w.root()), 1);
        QCOMPARE(f.ListView1->columnCount(), 4);
        const QStringList captions = {"InitTime", "EndTime", "Time", "Connection"};
        // The designed widths, 400 pixels together in a list of 418. They are read before the
        // window is shown; once it is shown, the last column grows to take what is left.
        const int widths[] = {130, 130, 60, 80};
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(f.ListView1->headerItem()->text(column), captions.at(column));
            QCOMPARE(f.ListView1->columnWidth(column), widths[column]);
        }
    }

    void tabFollowsTheEye() {
        Window w;
        TForm2& f = *w.form2;
        // The tree, the list, then the buttons from left to right.
        QStringList order;
        // The focus chain is a ring through the widgets of the window, those that take no focus
        // included. The walk starts at the tree and ends when it comes back to it, so the test
        // stands at the bottom of the loop.
        QWidget* widget = f.TreeView1;
        do {
            // Tab stops only at widgets whose policy includes TabFocus; the panels and other inner
            // widgets are passed over.
            if (widget->focusPolicy() & Qt::TabFocus)
                order.append(widget->objectName());
            widget = widget->nextInFocusChain();
        } while (widget != f.TreeView1);
        // Inner widgets without an object name may be in the ring as well and say nothing about
        // the design's order.
        order.removeAll(QString());
        QCOMPARE(order, (QStringList{"TreeView1", "ListView1", "BitBtn1", "BitBtn2", "OKButton"}));
        // And so from the keyboard, from where the window opens: the tree.
        f.show();
        // QApplication::focusWidget() is null until a window of the application is active, and the
        // loop below calls it without a check.
        QVERIFY(QTest::qWaitForWindowActive(&f));
        f.TreeView1->setFocus();
        QStringList tabbed;
        // The name is noted before the key is pressed, so five rounds note five controls, and the
        // fifth Tab has to lead from the OK button back to the tree.
        for (int tab = 0; tab < 5; ++tab) {
            tabbed << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(tabbed, order);
        QCOMPARE(QApplication::focusWidget(), f.TreeView1);
    }

    void theLastColumnTakesTheRestAndEveryColumnCanBeWidened() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), LongName);
        w.form->LoadListView();
        TForm2& f = *w.form2;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QHeaderView* header = f.ListView1->header();
        // The right edge of the last column in the header's own coordinates. When it equals the
        // width of the viewport, no empty strip is left and nothing has to be scrolled.
        const auto end = [&] { return header->sectionPosition(3) + header->sectionSize(3); };
        QCOMPARE(end(), f.ListView1->viewport()->width());
        // The three columns before it keep their designed widths: 130 + 130 + 60 = 320.
        QCOMPARE(header->sectionPosition(3), 320);
        // The Connection column's edge dragged 60 pixels wider, then the first column's.
        const auto drag = [&](int column, int by) {
            // The last pixel of the column, within the margin where the header takes a press as a
            // resize and not as a click on the caption.
            const int edge = header->sectionViewportPosition(column) + header->sectionSize(column) - 1;
            const QPoint from(edge, header->height() / 2);
            QTest::mousePress(header->viewport(), Qt::LeftButton, {}, from);
            // Built by hand so that it carries the left button as held down, without which the
            // header sees a pointer passing and no drag. The button that changed is NoButton, as a
            // move neither presses nor releases one.
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(by, 0)),
                             QPointF(header->viewport()->mapToGlobal(from + QPoint(by, 0))), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(header->viewport(), &move);
            QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, from + QPoint(by, 0));
        };
        // Noted before the drag: the filled width depends on the viewport, so the test compares
        // the growth of 60 and no fixed number.
        const int filled = header->sectionSize(3);
        drag(3, 60);
        QCOMPARE(header->sectionSize(3), filled + 60);
        // The range of the scroll bar follows the new width only when the list is laid out again,
        // so this waits for it.
        QTRY_VERIFY(f.ListView1->horizontalScrollBar()->maximum() > 0);
        drag(0, 20);
        QCOMPARE(header->sectionSize(0), 150);
        // Dragged narrower than the rest, it fills the rest again.
        header->resizeSection(0, 130);
        // At 10 pixels the column would end at 330, short of the viewport. The first column went
        // back to 130 first, so that the drag of 20 does not count in the rest to be filled.
        header->resizeSection(3, 10);
        QCOMPARE(end(), f.ListView1->viewport()->width());
    }

    void aCutTextShowsWholeInTheRowsTooltip() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), LongName);
        TestEnv::write(QStringLiteral("Monitor.usage"), LongNameUsage);
        w.form->LoadListView();
        TForm2& f = *w.form2;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // The month starts folded, and a day has no rectangle to click until it is expanded.
        w.root()->child(0)->setExpanded(true);
        click(f.TreeView1, w.root()->child(0)->child(0));
        // Both lines of LongName are of 12/09, so the one day lists two rows: the long name in row
        // 0, the short one in row 1.
        QCOMPARE(f.ListView1->topLevelItemCount(), 2);
        // Asks for a tooltip as Qt does when the pointer rests: a help event to the viewport, five
        // pixels into the column. An empty result means that none came up.
        const auto tip = [&](int row, int column) {
            QToolTip::hideText();
            // A tooltip hides with a delay. Without the wait the one of the previous call could
            // still be visible and be taken for the answer to this one.
            waitFor([] { return !QToolTip::isVisible(); });
            const QRect cell = f.ListView1->visualItemRect(f.ListView1->topLevelItem(row));
            const QPoint at(f.ListView1->header()->sectionViewportPosition(column) + 5, cell.center().y());
            QHelpEvent event(QEvent::ToolTip, at, f.ListView1->viewport()->mapToGlobal(at));
            QApplication::sendEvent(f.ListView1->viewport(), &event);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Wherever the pointer rests on the row, the name it cuts and what it carried.
        const QString whole =
            QStringLiteral("Vodafone Mobile Broadband (Huawei E3372)\nReceived 1.24 GB, sent 86.3 MB");
        // The name first, then a line break and the volumes. The units are decimal and shown to
        // three digits: 1240000000 bytes read 1.24 GB and 86300000 read 86.3 MB.
        QCOMPARE(tip(0, 3), whole);
        QCOMPARE(tip(0, 0), whole);
        // A name that fits needs no repeating; a row with nothing to add has no tooltip.
        QCOMPARE(tip(1, 3), QString());
    }

    void aScreenReaderHearsTheNamesAndWhatEachCarried() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        TestEnv::write(QStringLiteral("Monitor.usage"), ThreeDaysUsage);
        w.form->LoadListView();
        TForm2& f = *w.form2;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        // What a screen reader gets, through Qt's accessibility interface and not from the
        // widget's own properties.
        const auto name = [](QObject* object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
        };
        QCOMPARE(name(f.TreeView1), QStringLiteral("Months and days"));
        QCOMPARE(name(f.ListView1), QStringLiteral("Connections of the day"));
        // The button's text is "  &Print"; neither the leading spaces nor the ampersand of the
        // shortcut may be read out.
        QCOMPARE(name(f.BitBtn1), QStringLiteral("Print"));
        QCOMPARE(name(f.BitBtn2), QStringLiteral("Clear"));
        // The root, September, its first day.
        QAccessibleTableInterface* tree = QAccessible::queryAccessibleInterface(f.TreeView1)->tableInterface();
        QVERIFY(tree);
        // The rows counted here are the visible ones: the root is row 0 and the folded September
        // row 1. Its first day becomes row 2 only when the month is expanded below.
        QCOMPARE(tree->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("September 98 = 01:00:36"));
        QCOMPARE(tree->cellAt(1, 0)->text(QAccessible::Description), QStringLiteral("Received 1.24 GB, sent 86.3 MB"));
        w.root()->child(0)->setExpanded(true);
        QCOMPARE(tree->cellAt(2, 0)->text(QAccessible::Description), QStringLiteral("Received 1.24 GB, sent 86.3 MB"));
        // The second node of September is 13/09, with a single line, so the list has one row to
        // ask about.
        click(f.TreeView1, w.root()->child(0)->child(1));
        QCOMPARE(f.ListView1->topLevelItemCount(), 1);
        // Laid out, as by the time a screen reader asks.
        QCoreApplication::processEvents();
        QAccessibleTableInterface* list = QAccessible::queryAccessibleInterface(f.ListView1)->tableInterface();
        QVERIFY(list);
        // The description is on every column, so the volumes are heard wherever the reader stands
        // in the row.
        for (int column = 0; column < 4; ++column) {
            QAccessibleInterface* cell = list->cellAt(0, column);
            QVERIFY(cell);
            QCOMPARE(cell->text(QAccessible::Description), QStringLiteral("Received 5.00 kB, sent 0 bytes"));
        }
    }

    void theTreeShowsItsScrollBarWhileMoreFollows() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        TForm2& f = *w.form2;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QScrollBar* bar = f.TreeView1->verticalScrollBar();
        // ThreeDays gives a root and two folded months, which fit, so there is nothing to scroll
        // and no bar.
        QVERIFY(!bar->isVisible());
        TestEnv::write(QStringLiteral("Monitor.log"), longHistory());
        w.form->LoadListView();
        // Lets the posted layout run; until then the bar would still have the range of the short
        // history.
        QCoreApplication::processEvents();
        QVERIFY(bar->maximum() > 0);
        QVERIFY(bar->isVisible());
        // Drawn while nothing scrolls: more than the one colour of an empty strip.
        const QImage drawn = bar->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                colours << drawn.pixel(x, y);
        QVERIFY2(colours.size() > 1, "the scroll bar is not drawn");
        // Beside the nodes, not over them.
        QVERIFY(f.TreeView1->viewport()->geometry().right() < bar->mapTo(f.TreeView1, QPoint(0, 0)).x());
    }

    void rebuildShowsTotalsCountAndFoldedDays() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->accounting().setTotalSeconds(3723); // set by hand: not the sum of the file
        w.form->LoadListView();
        // 3723 seconds are 1 hour, 2 minutes and 3 seconds. The five lines add up to 5436, or
        // 01:30:36, so this text can come from the accounting and not from the file.
        QCOMPARE(w.form2->Panel1->text(), QStringLiteral("Total = 01:02:03"));
        QCOMPARE(w.form2->Panel2->text(), QStringLiteral("Connections: 5"));
        // A day's node stands for a run of lines with one date, not for the date. The first two
        // lines give 3600 + 30 = 3630 seconds, 01:00:30; then 13/09 comes between, and the line of
        // 22:00 opens a second node of 12/09 with 1 second. The month adds them all: 3630 + 5 + 1
        // = 3636. The root is expanded and the months are folded.
        QCOMPARE(outline(w.form2->TreeView1),
                 (QStringList{"+Konnarit", "    September 98 = 01:00:36", "        12/09/1998  = 01:00:30",
                              "        13/09/1998  = 00:00:05", "        12/09/1998  = 00:00:01",
                              "    October 98 = 00:30:00", "        01/10/1998  = 00:30:00"}));
        // Nothing has been chosen since the rebuild, so the root, the months and the days all have
        // the closed folder for both states.
        QTreeWidgetItemIterator it(w.form2->TreeView1);
        for (; *it; ++it) {
            QCOMPARE(TForm2::imageIndex(*it), 0);
            QCOMPARE(TForm2::selectedIndex(*it), 0);
        }
    }

    void daysMonthsAndRowsShowWhatTheyCarried() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        TestEnv::write(QStringLiteral("Monitor.usage"), ThreeDaysUsage);
        w.form->LoadListView();
        // The "+" is taken out because the test itself expands a month between the two readings;
        // what is compared is the text alone.
        const auto texts = [&w] {
            return outline(w.form2->TreeView1).replaceInStrings(QStringLiteral("+"), QString());
        };
        const QStringList tree = texts();
        QTreeWidgetItem* september = w.root()->child(0);
        QTreeWidgetItem* october = w.root()->child(1);
        // The month adds up its days: 1240000000 + 5000 + 999 bytes received are still 1.24 GB at
        // three digits.
        QCOMPARE(september->toolTip(0), QStringLiteral("Received 1.24 GB, sent 86.3 MB"));
        QCOMPARE(september->child(0)->toolTip(0), QStringLiteral("Received 1.24 GB, sent 86.3 MB"));
        QCOMPARE(september->child(1)->toolTip(0), QStringLiteral("Received 5.00 kB, sent 0 bytes"));
        // Below 1000 the bytes are told exactly, and a single one is "1 byte".
        QCOMPARE(september->child(2)->toolTip(0), QStringLiteral("Received 999 bytes, sent 1 byte"));
        QCOMPARE(october->toolTip(0), QStringLiteral("Received 2.50 MB, sent 120 kB"));
        // The root has no tooltip although the months below it have volumes.
        QCOMPARE(w.root()->toolTip(0), QString());

        w.form2->show();
        september->setExpanded(true);
        click(w.form2->TreeView1, september->child(0));
        // Every line of the date, as the design lists them.
        QCOMPARE(rows(w.form2->ListView1).size(), 3);
        for (int column = 0; column < 4; ++column) {
            QCOMPARE(w.form2->ListView1->topLevelItem(0)->toolTip(column),
                     QStringLiteral("Received 1.24 GB, sent 86.3 MB"));
            // The connection of 20:00 has no volume, and no tooltip.
            QCOMPARE(w.form2->ListView1->topLevelItem(1)->toolTip(column), QString());
            QCOMPARE(w.form2->ListView1->topLevelItem(2)->toolTip(column),
                     QStringLiteral("Received 999 bytes, sent 1 byte"));
        }
        // Nothing else in the window changes.
        QCOMPARE(texts(), tree);
        QCOMPARE(tree.value(1), QStringLiteral("    September 98 = 01:00:36"));
        QCOMPARE(w.form2->Panel2->text(), QStringLiteral("Connections: 5"));
    }

    // A priced plan puts what a connection, a day and a month cost beside their bytes; a node the
    // plan prices nothing of reads as without it.
    void daysMonthsAndRowsShowWhatTheyCost_data() {
        QTest::addColumn<bool>("usage");
        // One list for the whole test: index 0 is September, 1 to 3 its days, 4 October, and 5 to
        // 7 the rows the click on the first day lists.
        QTest::addColumn<QStringList>("tips"); // September, its three days, October, the rows of 12/09
        QTest::newRow("with the bytes") << true
                                        << QStringList{"Received 1.24 GB, sent 86.3 MB, cost 0.70 EUR",
                                                       "Received 1.24 GB, sent 86.3 MB, cost 0.70 EUR",
                                                       "Received 5.00 kB, sent 0 bytes",
                                                       "Received 999 bytes, sent 1 byte",
                                                       "Received 2.50 MB, sent 120 kB, cost 0.40 EUR",
                                                       "Received 1.24 GB, sent 86.3 MB, cost 0.70 EUR",
                                                       "",
                                                       "Received 999 bytes, sent 1 byte"};
        // With no volumes the cost stands alone and begins the sentence, "Cost" for ", cost". What
        // the plan does not match, the unnamed line, the ISP's and Home's, then has no tooltip at
        // all.
        QTest::newRow("without") << false << QStringList{"Cost 0.70 EUR", "Cost 0.70 EUR", "", "",
                                                         "Cost 0.40 EUR", "Cost 0.70 EUR", "", ""};
    }
    void daysMonthsAndRowsShowWhatTheyCost() {
        QFETCH(bool, usage);
        QFETCH(QStringList, tips);
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        if (usage)
            TestEnv::write(QStringLiteral("Monitor.usage"), ThreeDaysUsage);
        // The folder of the settings need not exist yet, and writing a file does not rely on it
        // being made elsewhere.
        QDir().mkpath(w.m.env.settingsDir());
        const QString ini = w.m.env.settingsDir() + QStringLiteral("/Monitor.ini");
        // An hour at 0.01 a minute and the fee, 0.70; half an hour, 0.40.
        TestEnv::write(ini, TestEnv::read(ini) +
                                "\r\n[Allowance dial-up]\r\nMatch=Office\r\nCurrency=EUR\r\nPerMinute=0.01\r\n"
                                "PerConnection=0.10\r\n");
        w.form->LoadListView();
        QTreeWidgetItem* september = w.root()->child(0);
        QCOMPARE(september->toolTip(0), tips.at(0));
        QCOMPARE(september->child(0)->toolTip(0), tips.at(1));
        QCOMPARE(september->child(1)->toolTip(0), tips.at(2));
        QCOMPARE(september->child(2)->toolTip(0), tips.at(3));
        QCOMPARE(w.root()->child(1)->toolTip(0), tips.at(4));
        // The tooltip's words are given to screen readers as well, the cost included.
        QCOMPARE(september->child(0)->data(0, Qt::AccessibleDescriptionRole).toString(), tips.at(1));
        QCOMPARE(w.root()->toolTip(0), QString());

        w.form2->show();
        september->setExpanded(true);
        click(w.form2->TreeView1, september->child(0));
        QCOMPARE(rows(w.form2->ListView1).size(), 3);
        // The rows stand in the order of the file: 10:00 to Office, which the plan matches, then
        // 20:00 without a name and 22:00 to Home, which it does not.
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 4; ++column)
                QCOMPARE(w.form2->ListView1->topLevelItem(row)->toolTip(column), tips.at(5 + row));
        }
    }

    // A click on a day shows what the rebuild priced: Monitor.ini is not read again, nor the
    // lines priced again, while nothing changed since.
    void aClickOnADayReusesTheRebuildsPrices() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        QDir().mkpath(w.m.env.settingsDir());
        // Long enough that a read of it stands out among what a click reads.
        QByteArray padding = "[Notes]\r\n";
        // A line is a little over 200 bytes, so about 5,000 of them make the megabyte. The keys
        // are numbered so that no two are alike.
        for (int i = 0; padding.size() < 1024 * 1024; ++i)
            padding += "Note" + QByteArray::number(i) + "=" + QByteArray(200, 'x') + "\r\n";
        // The plan stands after the padding, so the whole file is longer than the limit the click
        // is held to.
        TestEnv::write(w.m.env.settingsDir() + QStringLiteral("/Monitor.ini"),
                       padding + "[Allowance dial-up]\r\nMatch=Office\r\nCurrency=EUR\r\nPerMinute=0.01\r\n"
                                 "PerConnection=0.10\r\n");
        w.form->LoadListView();
        w.form2->show();
        QTreeWidgetItem* september = w.root()->child(0);
        september->setExpanded(true);
        // Read after the rebuild and the expanding, so that the difference below counts what the
        // click read and not those.
        const qint64 before = bytesRead(QCoreApplication::applicationPid());
        // A negative count means that the system does not tell; the test is then skipped and not
        // passed.
        if (before < 0)
            QSKIP("/proc/self/io cannot be read here: what a click reads cannot be told");
        click(w.form2->TreeView1, september->child(0));
        const qint64 read = bytesRead(QCoreApplication::applicationPid()) - before;
        // The limit is the size of the padding. Reading Monitor.ini whole once would pass it,
        // while what a click reads of the short history stays far below.
        QVERIFY2(read < padding.size(), qPrintable(QStringLiteral("%1 bytes read by the click").arg(read)));
        QCOMPARE(rows(w.form2->ListView1).size(), 3);
        // The price has to be there all the same, or a click that priced nothing would pass the
        // limit too.
        QCOMPARE(w.form2->ListView1->topLevelItem(0)->toolTip(0), QStringLiteral("Cost 0.70 EUR"));
    }

    // What changed between the rebuild and a click is priced again at the click.
    void aClickPricesWhatChangedSinceTheRebuild_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("tips"); // of the rows of 12/09
        // An empty file name means that nothing is written: the same call with nothing changed
        // must give the same prices.
        QTest::newRow("nothing") << "" << QByteArray() << QStringList{"Cost 0.70 EUR", "", ""};
        // 60 minutes at 0.02 and the fee of 0.20 are 1.40; the price of the rebuild was 0.70.
        QTest::newRow("the prices") << "Monitor.ini"
                                    << QByteArray(
                                           "[Allowance dial-up]\r\nMatch=Office\r\nCurrency=EUR\r\nPerMinute=0.02\r\n"
                                           "PerConnection=0.20\r\n")
                                    << QStringList{"Cost 1.40 EUR", "", ""};
        // The section with the prices is gone from the file, so no cost may be left from the
        // rebuild.
        QTest::newRow("the plan's end") << "Monitor.ini" << QByteArray("[Allowance]\r\nTime=10:00:00\r\n")
                                        << QStringList{"", "", ""};
        // One minute at 0.01 and the fee of 0.10 are 0.11. The tree is not rebuilt, so the fourth
        // row shows that the list reads the file's present lines.
        QTest::newRow("a connection added")
            << "Monitor.log" << ThreeDays + "12/09/1998 23:00:00  12/09/1998 23:01:00  00:01:00  Office\r\n"
            << QStringList{"Cost 0.70 EUR", "", "", "Cost 0.11 EUR"};
        // The usage file did not exist at the rebuild; the click has to notice that it appeared.
        // The row of 20:00 has no entry in it and stays without a tooltip.
        QTest::newRow("the bytes") << "Monitor.usage" << ThreeDaysUsage
                                   << QStringList{"Received 1.24 GB, sent 86.3 MB, cost 0.70 EUR", "",
                                                  "Received 999 bytes, sent 1 byte"};
    }
    void aClickPricesWhatChangedSinceTheRebuild() {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QStringList, tips);
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        QDir().mkpath(w.m.env.settingsDir());
        const QString ini = w.m.env.settingsDir() + QStringLiteral("/Monitor.ini");
        TestEnv::write(ini, "[Allowance dial-up]\r\nMatch=Office\r\nCurrency=EUR\r\nPerMinute=0.01\r\n"
                            "PerConnection=0.10\r\n");
        w.form->LoadListView();
        w.form2->show();
        QTreeWidgetItem* september = w.root()->child(0);
        september->setExpanded(true);
        // The day is listed once under the old prices first, so that anything kept from that click
        // is put to the test as well.
        click(w.form2->TreeView1, september->child(0));
        // Monitor.ini is in the settings folder and has its full path; the other two are named
        // relative to the working folder.
        if (!file.isEmpty())
            TestEnv::write(file == QStringLiteral("Monitor.ini") ? ini : file, text);
        // Emptied by hand and filled by a direct call, because a second click on the node already
        // chosen does nothing. The rows read below can then only be those of this call.
        w.form2->ListView1->clear();
        w.form->LoadListVue(september->child(0)->text(0));
        QStringList shown;
        for (int row = 0; row < w.form2->ListView1->topLevelItemCount(); ++row)
            shown << w.form2->ListView1->topLevelItem(row)->toolTip(0);
        QCOMPARE(shown, tips);
    }

    void withoutUsageThereAreNoTooltips() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        QTreeWidgetItemIterator it(w.form2->TreeView1);
        for (; *it; ++it)
            QCOMPARE((*it)->toolTip(0), QString());
        // Rebuilding without the usage file must not create it.
        QVERIFY(!QFileInfo::exists(QStringLiteral("Monitor.usage")));
    }

    void aBrokenUsageFileIsNamedAndTheHistoryShown() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        // The first line gets a word where the received bytes stand. The mid() call drops the good
        // first line and keeps the other three, so one of the four is broken.
        TestEnv::write(QStringLiteral("Monitor.usage"), "12/09/1998 10:00:00  12/09/1998 11:00:00  lots  86\r\n" +
                                                            ThreeDaysUsage.mid(ThreeDaysUsage.indexOf('\n') + 1));
        // Throws away what was shown up to here, so that the count below is that of the rebuild.
        w.m.boxes->takeShown();
        w.form->LoadListView();
        QStringList shown;
        // The box may come after LoadListView has returned, so this waits. Taking the texts
        // removes them from the fixture, so each try adds its catch to the list; a plain
        // assignment could lose an earlier one.
        QTRY_VERIFY((shown += w.m.boxes->takeShownTexts(), !shown.isEmpty()));
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(QStringLiteral("Monitor.usage\"")) && shown[0].contains(QStringLiteral("Line 1: ")),
                 qPrintable(shown[0]));
        // The broken line leaves its connection without a volume, and the unnamed one beside it
        // never had any, so the day has no tooltip. The other days keep theirs, and the month adds
        // up what is left: 5000 + 999 = 5999 bytes, 6.00 kB.
        QCOMPARE(w.root()->child(0)->child(0)->toolTip(0), QString());
        QCOMPARE(w.root()->child(0)->child(2)->toolTip(0), QStringLiteral("Received 999 bytes, sent 1 byte"));
        QCOMPARE(w.root()->child(0)->toolTip(0), QStringLiteral("Received 6.00 kB, sent 1 byte"));
        QCOMPARE(w.root()->child(1)->toolTip(0), QStringLiteral("Received 2.50 MB, sent 120 kB"));
        // Named once, not at every rebuild.
        w.form->LoadListView();
        // A box may be shown late, as above; without the wait one still to come would go
        // unnoticed.
        QTest::qWait(50);
        QCOMPARE(w.m.boxes->takeShownTexts().size(), 0);
    }

    void clearEmptiesTheUsageToo() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        TestEnv::write(QStringLiteral("Monitor.usage"), ThreeDaysUsage);
        w.form->LoadListView();
        // The answer is set before the click, because the question is asked and answered inside
        // it.
        w.m.boxes->setNextAnswer(MessageBox::Answer::Yes);
        w.form2->BitBtn2->click();
        QCOMPARE(MonitorFixture::log(), QByteArray());
        QCOMPARE(TestEnv::read(QStringLiteral("Monitor.usage")), QByteArray());
    }

    void theTreeShowsEveryTotalAtItsDefaultWidth() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), longHistory());
        w.form->LoadListView();
        QTreeWidget* tree = w.form2->TreeView1;
        QTreeWidgetItemIterator it(tree);
        QStringList texts;
        for (; *it; ++it) {
            (*it)->setExpanded(true);
            texts << (*it)->text(0);
        }
        // Makes sure that the history does hold the widest totals, a month of three-digit hours
        // and a long day. Without them the check of the width below would prove little.
        QVERIFY(texts.contains(QStringLiteral("September 98 = 999:59:30")));
        QVERIFY(texts.contains(QStringLiteral("28/09/1998  = 33:19:59")));
        w.form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form2));
        // The designed width, read after the window is shown: the tree has not been made wider to
        // fit the texts.
        QCOMPARE(tree->width(), 183);
        // Every node whole, its total to the last digit, with no scrolling sideways.
        QVERIFY2(tree->horizontalScrollBar()->maximum() == 0 && tree->columnWidth(0) <= tree->viewport()->width(),
                 qPrintable(QStringLiteral("%1 wider than %2 in %3")
                                .arg(tree->columnWidth(0))
                                .arg(tree->viewport()->width())
                                .arg(tree->fontInfo().family())));
    }

    // The three ways a file can fail to give lines. "was" and the one line "kept" are planted by
    // the test, so finding them afterwards means that the rebuild left the count and the lines
    // alone.
    void rebuildWithoutALoadableFile_data() {
        QTest::addColumn<QString>("file"); // "missing", "empty" or "folder"
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("lines");
        QTest::newRow("missing: the lines and the count stay") << "missing" << QStringList{"+Konnarit"} << "was" << 1;
        QTest::newRow("empty") << "empty" << QStringList{"+Konnarit"} << "Connections: 0" << 0;
        // The same remains as with a missing file, but the error cuts the rebuild short, and the
        // root is left folded.
        QTest::newRow("unreadable: the root alone, folded") << "folder" << QStringList{"Konnarit"} << "was" << 1;
    }
    void rebuildWithoutALoadableFile() {
        QFETCH(QString, file);
        QFETCH(QStringList, tree);
        QFETCH(QString, count);
        QFETCH(int, lines);
        Window w;
        w.form->history().setLines({QStringLiteral("kept")});
        w.form2->Panel2->setText(QStringLiteral("was"));
        // 61 seconds, shown as 00:01:01. The caption with the total is expected in all three
        // cases, so it must be set before the file can stop the rebuild.
        w.form->accounting().setTotalSeconds(61);
        if (file == QLatin1String("empty"))
            TestEnv::write(QStringLiteral("Monitor.log"), {});
        // A folder of that name exists but cannot be opened as a file, which works whatever rights
        // the test runs with.
        if (file == QLatin1String("folder"))
            QDir().mkpath(QStringLiteral("Monitor.log"));
        // LoadListView throws to its caller here and shows nothing itself, so the state it left
        // can be looked at afterwards.
        if (file == QLatin1String("folder"))
            QVERIFY_THROWS_EXCEPTION(platform::FileOpenError, w.form->LoadListView());
        else
            w.form->LoadListView();
        QCOMPARE(outline(w.form2->TreeView1), tree);
        QCOMPARE(w.form2->Panel1->text(), QStringLiteral("Total = 00:01:01"));
        QCOMPARE(w.form2->Panel2->text(), count);
        QCOMPARE(w.form->HistoryLines().size(), lines);
    }

    void lineItCannotReadStopsTheRebuildNamingFileAndLine() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), "12/09/1998 10:00:00  x  01:00:00  a\r\n"
                                                      "13/09/1998 10:00:00  x  00:00:01  b\r\n"
                                                      "13/09/1998 hand-edited\r\n"
                                                      "14/09/1998 10:00:00  x  00:00:01  c\r\n");
        // Caught by hand because the message is compared too. Should nothing be thrown, QFAIL ends
        // the test.
        try {
            w.form->LoadListView();
            QFAIL("the rebuild went through");
        } catch (const platform::ConvertError& error) {
            // Lines are counted from 1, and the file is named with its full path.
            const QString expected = QStringLiteral("'/09/1998' is not a valid time. File \"%1/Monitor.log\", line 3.")
                                         .arg(w.m.env.workDir());
            QCOMPARE(error.message(), expected);
        }
        // The tree stops where the reading stopped. 12/09 has its total, as the next date had
        // closed it; 13/09 and September are still open and have none, the line of 14/09 is not
        // reached, and the root stays folded.
        QCOMPARE(outline(w.form2->TreeView1), (QStringList{"Konnarit", "    September 98",
                                                           "        12/09/1998  = 01:00:00", "        13/09/1998 "}));
        // All four lines are in memory and counted although the third stopped the tree: they are
        // loaded before the nodes are made.
        QCOMPARE(w.form->HistoryLines().size(), 4);
        QCOMPARE(w.form2->Panel2->text(), QStringLiteral("Connections: 4"));
    }

    void choosingANodeListsItsDay() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        w.form2->show();
        QTreeWidget* tree = w.form2->TreeView1;
        QTreeWidgetItem* september = w.root()->child(0);
        QTreeWidgetItem* firstTwelfth = september->child(0);
        QTreeWidgetItem* secondTwelfth = september->child(2);
        // The list goes by the date and not by the node: both nodes of 12/09 list its three lines,
        // also the one of 22:00 that stands after 13/09 in the file.
        const QList<QStringList> twelfth = {
            {"12/09/1998 10:00:00", "12/09/1998 11:00:00", "01:00:00", "Office"},
            {"12/09/1998 20:00:00", "12/09/1998 20:00:30", "00:00:30", ""},
            {"12/09/1998 22:00:00", "12/09/1998 22:00:01", "00:00:01", "Home"},
        };

        september->setExpanded(true);
        click(tree, firstTwelfth);
        QCOMPARE(rows(w.form2->ListView1), twelfth);
        // Over the whole tree, so that a second node left with the open folder would be found.
        QTreeWidgetItemIterator it(tree);
        for (; *it; ++it)
            QCOMPARE(shownPicture(*it), *it == firstTwelfth ? 1 : 0);
        // What is drawn: the open folder for the chosen node while it is selected, the closed one else.
        const auto drawn = [](const QTreeWidgetItem* node, QIcon::Mode mode) {
            return node->icon(0).pixmap(16, 16, mode).toImage();
        };
        QCOMPARE(drawn(firstTwelfth, QIcon::Selected), w.form2->ImageList1.at(1).toImage());
        QCOMPARE(drawn(firstTwelfth, QIcon::Normal), w.form2->ImageList1.at(0).toImage());
        // The other node of the same date was not chosen, so even its selected picture is still
        // the closed folder: a node gets the open one when it is chosen.
        QCOMPARE(drawn(secondTwelfth, QIcon::Selected), w.form2->ImageList1.at(0).toImage());

        // The chosen node once more: nothing runs, nothing changes.
        w.form2->ListView1->topLevelItem(0)->setText(3, QStringLiteral("marked"));
        click(tree, firstTwelfth);
        QCOMPARE(w.form2->ListView1->topLevelItem(0)->text(3), QStringLiteral("marked"));
        QCOMPARE(TForm2::selectedIndex(firstTwelfth), 1);

        // Another node with the same date does count as a new choice: the rows are listed afresh,
        // which removes the mark, and the open folder moves on to this node.
        click(tree, secondTwelfth);
        QCOMPARE(rows(w.form2->ListView1), twelfth);
        for (it = QTreeWidgetItemIterator(tree); *it; ++it)
            QCOMPARE(shownPicture(*it), *it == secondTwelfth ? 1 : 0);

        click(tree, september->child(1));
        // The name keeps both its spaces and is not cut at them, although two spaces separate the
        // fields.
        QCOMPARE(rows(w.form2->ListView1),
                 (QList<QStringList>{{"13/09/1998 10:00:00", "13/09/1998 10:00:05", "00:00:05", "My  ISP"}}));

        // A month or the root lists nothing; a chosen month shows its days.
        QTreeWidgetItem* october = w.root()->child(1);
        QVERIFY(!october->isExpanded());
        click(tree, october);
        QCOMPARE(w.form2->ListView1->topLevelItemCount(), 0);
        QVERIFY(october->isExpanded());

        // By keyboard: down to October's day.
        tree->setFocus();
        // The click left October current and expanded, so the next line down is its day. Choosing
        // by key has to fill the list as a click does.
        QTest::keyClick(tree, Qt::Key_Down);
        QCOMPARE(tree->currentItem(), october->child(0));
        QCOMPARE(rows(w.form2->ListView1),
                 (QList<QStringList>{{"01/10/1998 09:00:00", "01/10/1998 09:30:00", "00:30:00", "Office"}}));

        click(tree, w.root());
        QCOMPARE(w.form2->ListView1->topLevelItemCount(), 0);
    }

    void nodesAndTheFirstColumnAreEditedInPlace() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        // Fills the list without choosing a node. The argument has the form of a day's text, and
        // "x" in place of the total shows that the date before it is what counts.
        w.form->LoadListVue(QStringLiteral("13/09/1998  = x"));
        w.form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form2));
        // F2 asks the view to edit the current cell, and an editor shows itself as a line edit
        // that has the focus. Escape closes it again without a change, so the next call starts
        // clean.
        const auto editorOpens = [](QTreeWidget* view, const QModelIndex& index) {
            view->setFocus();
            view->setCurrentIndex(index);
            QTest::keyClick(view, Qt::Key_F2);
            const bool opened = qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr;
            if (opened)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            return opened;
        };
        QTreeWidget* list = w.form2->ListView1;
        QVERIFY(editorOpens(list, list->model()->index(0, 0)));
        // The last column opens no editor, unlike the first one of the same row.
        QVERIFY(!editorOpens(list, list->model()->index(0, 3)));
        QVERIFY(editorOpens(w.form2->TreeView1, w.form2->TreeView1->model()->index(0, 0)));
    }

    void clearAsksFirst_data() {
        QTest::addColumn<MessageBox::Answer>("answer");
        QTest::newRow("No") << MessageBox::Answer::No;
        QTest::newRow("Cancel") << MessageBox::Answer::Cancel;
        QTest::newRow("Yes") << MessageBox::Answer::Yes;
    }
    void clearAsksFirst() {
        QFETCH(MessageBox::Answer, answer);
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->accounting().setTotalSeconds(3723);
        w.form->LoadListView();
        w.form2->show();
        w.root()->child(0)->setExpanded(true);
        // The day of 13/09, which has one line, so the list holds something whose fate after the
        // answer can be seen.
        click(w.form2->TreeView1, w.root()->child(0)->child(1));
        const QStringList tree = outline(w.form2->TreeView1);
        const QList<QStringList> shown = rows(w.form2->ListView1);
        QCOMPARE(shown.size(), 1);

        w.m.boxes->takeShown();
        // Boxes from before are thrown away first, then the answer is laid ready; the click asks
        // and is answered before it returns.
        w.m.boxes->setNextAnswer(answer);
        w.form2->BitBtn2->click();
        const QList<MessageBox::Shown> asked = w.m.boxes->takeShown();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.at(0).text, QStringLiteral("Do you really want to clear the connections file ?"));
        QCOMPARE(asked.at(0).icon, MessageBox::Icon::Confirmation);

        // These two hold for all three answers: even after Yes the list keeps its rows and the
        // caption its total.
        QCOMPARE(rows(w.form2->ListView1), shown);
        QCOMPARE(w.form2->Panel1->text(), QStringLiteral("Total = 01:02:03"));
        // Anything but Yes, closing with Cancel included, leaves the file, the tree and the lines
        // in memory as they were.
        if (answer != MessageBox::Answer::Yes) {
            QCOMPARE(MonitorFixture::log(), ThreeDays);
            QCOMPARE(outline(w.form2->TreeView1), tree);
            QCOMPARE(w.form->HistoryLines().size(), 5);
            return;
        }
        // Clearing leaves an empty file in place and does not delete it.
        QVERIFY(QFileInfo::exists(QStringLiteral("Monitor.log")));
        QCOMPARE(MonitorFixture::log(), QByteArray());
        QCOMPARE(outline(w.form2->TreeView1), QStringList{"+Konnarit"});
        QCOMPARE(w.form2->Panel2->text(), QStringLiteral("Connections: 0"));
        QVERIFY(w.form->HistoryLines().isEmpty());
        // The total is kept apart from the lines and survives the clearing.
        QCOMPARE(w.form->TotalSeconds(), 3723);
    }

    void enterAtTheClearQuestionKeepsTheHistory() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        w.form2->show();
        QVERIFY(QTest::qWaitForWindowActive(w.form2));
        // The real box, answered with Enter as a user who presses it by habit.
        w.m.boxes->passOnTo(platform::screenMessageBoxes());
        QString asked;
        QString defaultButton;
        QTimer answer;
        // The real box runs its own event loop inside the click below, so the test cannot go on
        // until it is answered. The timer fires in that loop and does it.
        connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Stopped before the key is sent, so that it does not fire again while the box is
            // closing.
            answer.stop();
            asked = box->text();
            // A box without a default button gives an empty text and so fails the comparison
            // below, not the program here.
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // Asks again every 20 milliseconds, as the box need not be up at the first try.
        answer.start(20);
        w.form2->BitBtn2->click();
        // Ends the passing on as soon as the click is over, so later boxes do not wait on the
        // screen for a user.
        w.m.boxes->passOnTo(nullptr);
        QCOMPARE(asked, QStringLiteral("Do you really want to clear the connections file ?"));
        // The ampersand marks the shortcut and its place may differ, so only the word is compared.
        QCOMPARE(defaultButton.remove(QLatin1Char('&')), QStringLiteral("No"));
        QCOMPARE(MonitorFixture::log(), ThreeDays);
        QCOMPARE(w.form->HistoryLines().size(), 5);
    }

    void failedSaveAfterClearKeepsTheFileAndTheTree() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        const QStringList tree = outline(w.form2->TreeView1);
        w.m.boxes->takeShown();
        w.m.boxes->setNextAnswer(MessageBox::Answer::Yes);
        {
            // Held just for the click: the block ends before the boxes and the file are looked at.
            ReadOnlyFolder folder(w.m.env.workDir());
            QVERIFY(folder.ok());
            w.form2->BitBtn2->click();
        }
        const QStringList shown = w.m.boxes->takeShownTexts();
        // The question comes first and the error second, so the error is at index 1. Its beginning
        // alone is compared.
        QCOMPARE(shown.size(), 2);
        QVERIFY2(shown.at(1).startsWith(QStringLiteral("Cannot create file \"%1/Monitor.log\"").arg(w.m.env.workDir())),
                 qPrintable(shown.at(1)));
        QCOMPARE(MonitorFixture::log(), ThreeDays);
        QCOMPARE(outline(w.form2->TreeView1), tree);
        // The lines in memory are emptied before the save is tried, so they are gone although the
        // file and the tree still have the history.
        QVERIFY(w.form->HistoryLines().isEmpty());
    }

    // The tree and the list share 183 + 418 = 601 pixels. A pointer far outside stops the splitter
    // where one of them reaches zero, so the tree's width stays within 0 to 601.
    void splitterFollowsThePointerWithinPanel3_data() {
        QTest::addColumn<int>("moveBy");
        QTest::addColumn<int>("treeWidth");
        QTest::newRow("50 right") << 50 << 233;
        QTest::newRow("50 left") << -50 << 133;
        QTest::newRow("far past the right edge: the list at zero width") << 1000 << 601;
        QTest::newRow("far past the left edge: the tree at zero width") << -1000 << 0;
    }
    void splitterFollowsThePointerWithinPanel3() {
        QFETCH(int, moveBy);
        QFETCH(int, treeWidth);
        Window w;
        TForm2& f = *w.form2;
        // The handlers take the pointer's x within the splitter. Without a press before it, a move
        // must leave everything in its place.
        f.SplitMouseMove(3); // not dragging: the cursor only
        QCOMPARE(f.Split->cursor().shape(), Qt::SplitHCursor);
        QCOMPARE(f.Split->x(), 183);
        f.SplitMouseDown(2);
        // The press was at 2, so the distance is counted from there: 2 + 50 moves the splitter by
        // 50, not by 52.
        f.SplitMouseMove(2 + moveBy);
        f.SplitMouseUp(2 + moveBy);
        // How far the splitter really went, which is less than moveBy at the edges: 601 - 183 =
        // 418 for 1000, and -183 for -1000. What is left of it keeps its x and grows by d; what is
        // right of it moves by d and shrinks by as much.
        const int d = treeWidth - 183;
        QCOMPARE(f.Split->geometry(), QRect(183 + d, 24, 4, 232));
        QCOMPARE(f.TreeView1->geometry(), QRect(2, 24, treeWidth, 233));
        QCOMPARE(f.Panel1->geometry(), QRect(2, 2, treeWidth, 20));
        QCOMPARE(f.ListView1->geometry(), QRect(186 + d, 24, 418 - d, 233));
        QCOMPARE(f.Panel2->geometry(), QRect(187 + d, 2, 418 - d, 20));
        f.SplitMouseMove(200); // released: no drag
        QCOMPARE(f.Split->x(), 183 + d);

        // It can always be grabbed again and brought back.
        f.SplitMouseDown(1);
        // Moving by -d from a press at 1 undoes the drag exactly, also from the two ends where a
        // side had no width.
        f.SplitMouseMove(1 - d);
        f.SplitMouseUp(1 - d);
        QCOMPARE(f.TreeView1->width(), 183);
        QCOMPARE(f.ListView1->geometry(), QRect(186, 24, 418, 233));
    }

    void theSplitterIsGrabbedALittleBesideItself_data() {
        // The strip takes up 183 to 186, so 181 and 188 are each two pixels outside it.
        QTest::addColumn<int>("pressX"); // in Panel3
        QTest::newRow("two pixels left, over the tree's edge") << 181;
        QTest::newRow("on the splitter") << 185;
        QTest::newRow("two pixels right, over the list's edge") << 188;
    }
    void theSplitterIsGrabbedALittleBesideItself() {
        QFETCH(int, pressX);
        Window w;
        TForm2& f = *w.form2;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        const QPoint at(pressX, 100);
        // The topmost child at that point, whichever it is: the test does not say which widget
        // offers the wider reach, only that it shows the cursor and drags.
        QWidget* hit = f.Panel3->childAt(at);
        QVERIFY(hit);
        QCOMPARE(hit->cursor().shape(), Qt::SplitHCursor);
        QTest::mousePress(hit, Qt::LeftButton, {}, hit->mapFrom(f.Panel3, at));
        // Worked out before the move is sent, since the widget itself may travel with the splitter
        // and its coordinates with it.
        const QPoint to = hit->mapFrom(f.Panel3, at + QPoint(50, 0));
        QMouseEvent move(QEvent::MouseMove, QPointF(to), hit->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(hit, &move);
        QTest::mouseRelease(hit, Qt::LeftButton, {}, to);
        // Dragged by 50, and still the design's 4-pixel strip.
        QCOMPARE(f.Split->geometry(), QRect(233, 24, 4, 232));
        QCOMPARE(f.TreeView1->width(), 233);
        QCOMPARE(f.ListView1->geometry(), QRect(236, 24, 368, 233));
        // The press over the tree's edge is for the splitter and must not choose a node as well.
        QVERIFY(f.TreeView1->selectedItems().isEmpty());
        // The wider reach went along.
        QCOMPARE(f.Panel3->childAt(QPoint(pressX + 50, 100))->cursor().shape(), Qt::SplitHCursor);
    }

    void theSplitterShowsAGrip() {
        Window w;
        w.form2->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form2));
        // The middle of the strip differs from its ends: a grip is drawn there.
        const QImage strip = w.form2->Split->grab().toImage();
        QSet<QRgb> middle;
        QSet<QRgb> end;
        // The outer columns are skipped, which leaves two of the four. Both samples are 17 rows
        // high: 108 to 124 around the middle of the 232, and 12 to 28 near the top.
        for (int x = 1; x < strip.width() - 1; ++x) {
            for (int dy = -8; dy <= 8; ++dy) {
                middle.insert(strip.pixel(x, strip.height() / 2 + dy));
                end.insert(strip.pixel(x, 20 + dy));
            }
        }
        // Counts colours, so the test holds for any palette: a plain or evenly shaded strip would
        // give as many at the top as in the middle.
        QVERIFY2(middle.size() > end.size(), qPrintable(QStringLiteral("%1 %2").arg(middle.size()).arg(end.size())));
    }

    void splitterDragsWithTheMouse() {
        Window w;
        TForm2& f = *w.form2;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QTest::mousePress(f.Split, Qt::LeftButton, {}, QPoint(2, 100));
        QMouseEvent move(QEvent::MouseMove, QPointF(52, 100), f.Split->mapToGlobal(QPointF(52, 100)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.Split, &move);
        // Again 2 and not 52: the coordinates are the splitter's own, and it has moved those 50
        // pixels along with the pointer.
        QTest::mouseRelease(f.Split, Qt::LeftButton, {}, QPoint(2, 100));
        QCOMPARE(f.TreeView1->width(), 233);
        QCOMPARE(f.ListView1->x(), 236);
    }

    void openingRebuildsAndShowsTheRowsOfLastTime() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        w.form2->show();
        w.root()->child(0)->setExpanded(true);
        click(w.form2->TreeView1, w.root()->child(0)->child(1));
        // Hidden with the row of 13/09 still listed; that row is what the next opening has to
        // show.
        w.form2->hide();
        const QList<QStringList> shown = rows(w.form2->ListView1);

        // The added month makes it visible whether opening the window read the file again.
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays + "02/11/1998 09:00:00  x  00:00:09  y\r\n");
        QStringList treeWhenOpen;
        bool wasVisible = false;
        // The menu action does not return until the window is closed, so the looking and the
        // closing are queued beforehand and run while it is open.
        QTimer::singleShot(0, w.form2, [&] {
            wasVisible = w.form2->isVisible();
            treeWhenOpen = outline(w.form2->TreeView1);
            w.form2->OKButton->click();
        });
        w.form->History1->trigger();
        // Proves that the queued step met an open window, without which the outline it took would
        // mean nothing.
        QVERIFY(wasVisible);
        QVERIFY(!w.form2->isVisible());
        QCOMPARE(treeWhenOpen.last(), QStringLiteral("        02/11/1998  = 00:00:09"));
        // The opening rebuilt the tree but left the list with its rows of last time.
        QCOMPARE(rows(w.form2->ListView1), shown);
        QVERIFY(w.m.boxes->takeShownTexts().isEmpty());
    }

    void lineItCannotReadKeepsTheWindowShut() {
        Window w;
        // The second line is empty, and an empty text is not a date.
        TestEnv::write(QStringLiteral("Monitor.log"), "12/09/1998 10:00:00  x  01:00:00  a\r\n\r\n");
        w.m.boxes->takeShown();
        bool opened = false;
        // Records whether the window came up, and hides it if it did: the action would otherwise
        // wait for a user and the test would hang.
        QTimer::singleShot(0, w.form2, [&] {
            opened = w.form2->isVisible();
            w.form2->hide();
        });
        w.form->History1->trigger();
        MonitorFixture::settle();
        QVERIFY(!opened);
        const QList<MessageBox::Shown> shown = w.m.boxes->takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).icon, MessageBox::Icon::Error);
        QCOMPARE(shown.at(0).text,
                 QStringLiteral("'' is not a valid date. File \"%1/Monitor.log\", line 2.").arg(w.m.env.workDir()));
    }

    void connectionStartingWhileOpenRebuildsTheTree() {
        Window w;
        TestEnv::write(QStringLiteral("Monitor.log"), ThreeDays);
        w.form->LoadListView();
        w.form2->show();
        // The new file shares no date with the old one, so a node left from before would show at
        // once.
        TestEnv::write(QStringLiteral("Monitor.log"), "02/11/1998 09:00:00  x  00:00:09  y\r\n");
        w.m.callState(1, LINECALLSTATE_CONNECTED);
        QCOMPARE(outline(w.form2->TreeView1),
                 (QStringList{"+Konnarit", "    November 98 = 00:00:09", "        02/11/1998  = 00:00:09"}));
        QCOMPARE(w.form2->Panel2->text(), QStringLiteral("Connections: 1"));
        QVERIFY(w.form2->isVisible());
    }

    void connectionEndKeepsHandEditedLinesByteForByte() {
        MonitorFixture m;
        // The length is given because the text holds a zero byte, at which it would otherwise end:
        // 40 + 39 + 41 = 120 bytes. The first name has a byte that is not valid UTF-8, the second
        // the zero and a bare line feed, the third valid UTF-8. Decoding and encoding the file
        // again would change some of these.
        const QByteArray file("12/09/1998 10:00:00  x  00:00:01  B\xfcro\r\n"
                              "12/09/1998 11:00:00  x  00:00:01  N\0UL\n"
                              "12/09/1998 12:00:00  x  00:00:01  \xc3\xa9t\xc3\xa9\r\n",
                              120);
        TestEnv::write(QStringLiteral("Monitor.log"), file);
        MonitorFixture::connections() = {QStringLiteral("Café")};
        // Started only now, unlike in Window, so that the file and the connection are there from
        // the start.
        m.start();
        m.callState(1, LINECALLSTATE_CONNECTED);
        // Three seconds after 14:03:27, the beginning the new line is expected to have; hence its
        // duration of 00:00:03.
        m.setTime(12, 14, 3, 30);
        m.callState(1, LINECALLSTATE_IDLE);
        // The file was as read: the new line goes after its bytes, which stay as they were.
        QCOMPARE(MonitorFixture::log(), file + "12/09/1998 14:03:27  12/09/1998 14:03:30  00:00:03  Caf\xc3\xa9\r\n");
    }
};

// Creates the QApplication that widgets need and runs the slots, those with a "_data" partner once
// for each of its rows.
QTEST_MAIN(TestHistoryWindow)
#include "tst_HistoryWindow.moc"
