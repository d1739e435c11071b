// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/StoredPicture.h"
#include "platform/desktop/TrayIcon.h"
#include "support/RecordingMessageBoxes.h"

#include <QDir>
#include <QMenu>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTest>

#include <stdexcept>

using namespace platform;
using Message = TTrayIcon::Message;

// Drives a TTrayIcon through its methods and compares what comes out on its two sides: the
// notifications handed to the owner's hook, and the QSystemTrayIcon shown to the desktop. Trays
// built with observed() append to m_sent, which is emptied before every test. Icon handles are
// counted when made and again when destroyed, and the two totals must agree after every test, so a
// tray has to destroy the handles it was given. Mouse input is tested both by direct calls and by
// emitting the toolkit's activated signal.
Q_DECLARE_METATYPE(platform::TTrayIcon::Message)

namespace {

// Stands in for the resource library and counts the handles it hands out.
int g_made = 0;
// The handle is a bare pointer to a heap image and nothing here deletes it. The tray that receives
// it has to destroy it, or aliveIcons() stays above zero and cleanup() fails.
HICON makeIcon() {
    ++g_made;
    auto* image = new QImage(32, 32, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::red);
    return image;
}
// g_made is never set back, so this difference is right only while the destroyed count also runs
// from the start of the process.
int aliveIcons() {
    return g_made - destroyedIconCount();
}

// The mouse events an icon raised.
struct Raised {
    // The handlers capture this object's address, so it must outlive any event the tray raises
    // after this point.
    explicit Raised(TTrayIcon& tray) {
        tray.OnClick = [this] { ++clicks; };
        tray.OnDblClick = [this] { ++doubleClicks; };
        tray.OnRightClick = [this](QPoint at) { rightClicks << at; };
    }
    // A copy would get no events: the handlers would still point at the object they were set up
    // with.
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

    int clicks = 0;
    int doubleClicks = 0;
    QList<QPoint> rightClicks;
};

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT

    QList<TTrayIcon::Notification> m_sent;

    // What the owner gives an icon here: every notification recorded, and the toolkit's host.
    TTrayIcon::Hooks observed() {
        // The list is a member of the test class, so it still exists when a tray's destructor
        // sends its last notification.
        return {{}, [this](const TTrayIcon::Notification& n) { m_sent << n; }};
    }

    // Drops icon and tip so that a test can compare the bare order of messages in one step.
    QList<Message> messages() const {
        QList<Message> result;
        for (const auto& notification : m_sent)
            result << notification.message;
        return result;
    }

private Q_SLOTS:
    void hostHearsOnlyOfWhatChanged() {
        TTrayIcon tray{observed()};
        tray.setActive(true);
        tray.setToolTip(QStringLiteral("Konnarit"));
        QSystemTrayIcon* qt = tray.systemTrayIcon();
        // The cache key belongs to the icon's data, so an equal key later on proves that no new
        // icon was given to Qt.
        const qint64 stored = qt->icon().cacheKey();
        tray.setToolTip(QStringLiteral("Konnarit"));
        tray.setToolTip(QStringLiteral("Konnarit  Total = 00:00:01"));
        QCOMPARE(qt->icon().cacheKey(), stored);
        QCOMPARE(qt->toolTip(), QStringLiteral("Konnarit  Total = 00:00:01"));
        // A new handle must change the key, which also shows that the comparison above can tell a
        // difference.
        tray.setIcon(makeIcon());
        QVERIFY(qt->icon().cacheKey() != stored);
    }

    // Runs before each test function and before each of its data rows, so counts and positions in
    // m_sent start from zero.
    void init() { m_sent.clear(); }
    // Trays are locals of their tests and are gone by now, so a handle still alive was lost by its
    // tray.
    void cleanup() { QCOMPARE(aliveIcons(), 0); }

    void addsModifiesAndDeletesLikeTheMainWindow() {
        {
            TTrayIcon tray{observed()};
            tray.setToolTip(QStringLiteral("before"));
            // Tooltip and icon set before activation are accepted silently; the next check finds
            // no notification for either.
            tray.setIcon(nullptr);
            QVERIFY2(m_sent.isEmpty(), "nothing is sent while inactive");

            tray.setActive(true);
            QVERIFY(tray.systemTrayIcon());
            tray.setToolTip(QStringLiteral("same"));
            tray.setToolTip(QStringLiteral("same"));
            tray.setIcon(makeIcon());
            tray.setActive(true);
            // Activation gives Add, each of the two equal tooltips gives a Modify, and the icon
            // gives the third. Activating an active icon adds nothing. An unchanged tooltip is
            // thus still reported to the hook, though the toolkit's icon is left alone.
            QCOMPARE(messages(), (QList<Message>{Message::Add, Message::Modify, Message::Modify, Message::Modify}));
            QCOMPARE(m_sent.last().icon, tray.icon());
            QCOMPARE(m_sent.last().tip, QStringLiteral("same"));

            tray.setActive(false);
            QVERIFY(!tray.systemTrayIcon());
            tray.setToolTip(QStringLiteral("hidden"));
            // Skips the four messages checked above. Deactivating sends one Delete, and the
            // tooltip set afterwards sends nothing.
            QCOMPARE(messages().mid(4), QList<Message>{Message::Delete});

            tray.setActive(true);
            // Forgets the Add of this second activation, so the only message left to find is the
            // Delete sent by the destructor at the end of the block.
            m_sent.clear();
        }
        QCOMPARE(messages(), QList<Message>{Message::Delete});
    }

    void theOwnerSaysWhetherATrayHostIsThere() {
        bool host = false;
        int asked = 0;
        // The first hook answers whether a host is there and counts how often it is asked; the
        // second is left empty, so these notifications go nowhere.
        TTrayIcon tray{{[&] {
                            ++asked;
                            return host;
                        },
                        {}}};
        // Construction alone must not ask; the first question comes with activation.
        QCOMPARE(asked, 0);
        tray.setActive(true);
        QCOMPARE(asked, 1);
        QVERIFY(!tray.hostPresent());
        // Changing the answer is not enough: hostPresent() returns the answer kept from the last
        // time the hook was asked.
        host = true;
        QVERIFY2(!tray.hostPresent(), "asked again only when the desktop reports a change");
        tray.hostChanged();
        QVERIFY(tray.hostPresent());
        host = false;
        tray.hostChanged();
        QVERIFY(!tray.hostPresent());
        // One question on activation and one for each of the two hostChanged() calls make three;
        // the four hostPresent() calls added none.
        QCOMPARE(asked, 3);
    }

    void destroyedInactiveSendsNothing() {
        { TTrayIcon tray{observed()}; }
        QVERIFY(m_sent.isEmpty());
    }

    void emptyTooltipIsSentAgainFromTheEventLoop_data() {
        QTest::addColumn<QString>("tipAtAdd");
        QTest::addColumn<QList<Message>>("expected");
        // With no tooltip at the Add, the picture and the tooltip give two Modify messages at
        // once, and a further one follows from the event loop.
        QTest::newRow("empty: one more Modify")
            << QString() << QList<Message>{Message::Add, Message::Modify, Message::Modify, Message::Modify};
        QTest::newRow("set: none") << QStringLiteral("Konnarit")
                                   << QList<Message>{Message::Add, Message::Modify, Message::Modify};
    }
    void emptyTooltipIsSentAgainFromTheEventLoop() {
        QFETCH(QString, tipAtAdd);
        QFETCH(QList<Message>, expected);
        TTrayIcon tray{observed()};
        tray.setToolTip(tipAtAdd);
        // The main window's order: activate, then picture and tooltip.
        tray.setActive(true);
        tray.setStoredPicture(storedTrayPicture());
        tray.setToolTip(QStringLiteral("Konnarit"));
        // Add, picture and tooltip are reported at once in both rows. A resend may not be among
        // them yet, because the event loop has not run.
        QCOMPARE(m_sent.size(), 3);
        QCoreApplication::processEvents();
        QCOMPARE(messages(), expected);
        // The resend carries the tooltip in force when it is sent, not the empty one that caused
        // it.
        QCOMPARE(m_sent.last().tip, QStringLiteral("Konnarit"));
    }

    void resendIsDroppedWithTheComponent() {
        {
            // No tooltip is set, so the activation leaves a resend waiting. The tray is destroyed
            // before the loop runs, and the pending call must then neither send nor touch the dead
            // object.
            TTrayIcon tray{observed()};
            tray.setActive(true);
        }
        QCoreApplication::processEvents();
        QCOMPARE(messages(), (QList<Message>{Message::Add, Message::Delete}));
    }

    // The message of a notification that found no service: shown at the icon while it is there and
    // a tray host shows it. With no host it used to answer shown, and a warning reached nobody.
    void aMessageNeedsTheIconAndAHost_data() {
        QTest::addColumn<bool>("host");
        QTest::newRow("a tray host") << true;
        QTest::newRow("no tray host") << false;
    }
    void aMessageNeedsTheIconAndAHost() {
        QFETCH(bool, host);
        // The first hook gives the row's answer, so the result does not depend on whether the
        // machine running the test has a tray.
        TTrayIcon tray{{[host] { return host; }, [this](const TTrayIcon::Notification& n) { m_sent << n; }}};
        QVERIFY(!tray.showMessage(QStringLiteral("Konnarit"), QStringLiteral("Time allowance 80 % used"), false));
        tray.setActive(true);
        // Only here is the icon active, so the result follows the host alone. Before activation
        // and after deactivation the message is refused in both rows.
        QCOMPARE(tray.showMessage(QStringLiteral("Konnarit"), QStringLiteral("Time allowance 80 % used"), false), host);
        tray.setActive(false);
        QVERIFY(!tray.showMessage(QStringLiteral("Konnarit"), QStringLiteral("Time allowance 100 % used"), true));
    }

    void tooltipIsCutTo62Characters_data() {
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("shown");
        // Six times ten digits and two letters make exactly 62 characters, the longest line that
        // is kept whole.
        const QString tip62 = QStringLiteral("0123456789").repeated(6) + QStringLiteral("ab");
        QTest::newRow("62 kept") << tip62 << tip62;
        QTest::newRow("63 cut") << tip62 + QStringLiteral("c") << tip62;
        QTest::newRow("100 cut") << tip62 + QStringLiteral("x").repeated(38) << tip62;
        QTest::newRow("empty") << QString() << QString();
        const QString accented = QStringLiteral("é").repeated(62);
        QTest::newRow("accented letters count once") << accented + QStringLiteral("ü") << accented;
        // This character takes two UTF-16 units, so 62 of them fill 124 QChars. The limit
        // therefore counts code points, not QString::size().
        const QString emoji = QStringLiteral("\U0001F30D");
        QTest::newRow("emoji counts once") << emoji.repeated(70) << emoji.repeated(62);
        // The first emoji is character 62 and fills units 62 and 63. A cut after 62 units would
        // leave half of it behind.
        QTest::newRow("emoji across the cut is not split")
            << QStringLiteral("a").repeated(61) + emoji + emoji << QStringLiteral("a").repeated(61) + emoji;
        // The line break does not count: 62 characters, the break and another 62 remain, 125 in
        // all.
        QTest::newRow("each line is cut on its own")
            << QStringLiteral("a").repeated(70) + QStringLiteral("\n") + QStringLiteral("b").repeated(70)
            << QStringLiteral("a").repeated(62) + QStringLiteral("\n") + QStringLiteral("b").repeated(62);
        // The lines have 26 and 48 characters. Together they exceed 62, but neither does so alone,
        // and nothing is cut.
        QTest::newRow("a short first line keeps its second")
            << QStringLiteral("Konnarit  Total = 01:00:00\nTime 31:40:00 of 40:00:00, at this pace 45:10:00")
            << QStringLiteral("Konnarit  Total = 01:00:00\nTime 31:40:00 of 40:00:00, at this pace 45:10:00");
        // A surrogate without its partner still counts as one, so it leaves room for 61 of the 62
        // letters.
        QTest::newRow("lone surrogate counts once") << QString(QChar(0xD800)) + QStringLiteral("b").repeated(62)
                                                    << QString(QChar(0xD800)) + QStringLiteral("b").repeated(61);
    }
    void tooltipIsCutTo62Characters() {
        QFETCH(QString, tip);
        QFETCH(QString, shown);
        TTrayIcon tray{observed()};
        // Starting from a tooltip that is not empty makes the empty row a real change too.
        tray.setToolTip(QStringLiteral("x"));
        tray.setActive(true);
        tray.setToolTip(tip);
        QCOMPARE(tray.toolTip(), shown);
        QCOMPARE(m_sent.last().tip, shown);
        QCOMPARE(tray.systemTrayIcon()->toolTip(), shown);
    }

    void previousHandleGoesWhenTheNextReplacesIt() {
        // The total includes handles made by earlier tests, so only the difference belongs to this
        // one.
        const int made = g_made;
        {
            TTrayIcon tray{observed()};
            tray.setActive(true);
            for (int step = 0; step < 20; ++step) {
                // Step 7 sets no handle, so the previous one must go without a successor. After
                // every step at most one is alive, which means the old handle is destroyed before
                // setIcon() returns.
                tray.setIcon(step == 7 ? nullptr : makeIcon());
                QVERIFY(aliveIcons() <= 1);
                QCOMPARE(m_sent.last().icon, tray.icon());
            }
            const HICON last = tray.icon();
            // Replacing a handle by itself must not destroy it; otherwise icon() would return a
            // dangling pointer.
            tray.setIcon(last);
            QCOMPARE(tray.icon(), last);
            QVERIFY2(last->width() == 32, "setting the current handle again keeps it alive");
            QCOMPARE(aliveIcons(), 1);
        }
        QCOMPARE(aliveIcons(), 0);
        // Twenty steps, one of them with a null handle, make 19 handles.
        QCOMPARE(g_made - made, 19);
    }

    void storedPictureShowsUntilTheFirstIcon() {
        TTrayIcon tray{observed()};
        tray.setActive(true);
        // Asks Qt for its icon on every call, so one lambda serves before and after each change.
        const auto shown = [&tray] { return tray.systemTrayIcon()->icon().pixmap(32, 32).toImage(); };
        // Images of different formats do not compare equal, so both sides are brought to the same
        // one first.
        QCOMPARE(shown().convertToFormat(QImage::Format_ARGB32),
                 storedTrayPicture().convertToFormat(QImage::Format_ARGB32));
        QVERIFY(!tray.icon());

        tray.setIcon(makeIcon());
        QCOMPARE(shown().pixelColor(16, 16), QColor(Qt::red));
        // Once a handle has been set, a null one does not bring the stored picture back.
        tray.setIcon(nullptr);
        QVERIFY2(tray.systemTrayIcon()->icon().isNull(), "a null handle shows an empty icon");
    }

    void storedPictureIsA16ColourGlobeLikeTheInstalledIcon() {
        const QImage stored = storedTrayPicture();
        QCOMPARE(stored.size(), QSize(32, 32));
        QSet<QRgb> colours;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb pixel = stored.pixel(x, y);
                // Each pixel is either fully transparent or fully opaque, and transparent ones are
                // not counted among the colours.
                QVERIFY(qAlpha(pixel) == 0 || qAlpha(pixel) == 255);
                if (qAlpha(pixel))
                    colours << pixel;
            }
        }
        QVERIFY2(colours.size() <= 16, qPrintable(QString::number(colours.size())));
        QCOMPARE(qAlpha(stored.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(stored.pixel(16, 16)), 255);

        const QString installed = QStringLiteral(KONNARIT_SOURCE_DIR "/data/icons/konnarit.png");
        const QImage file(installed);
        QVERIFY2(!file.isNull(), qPrintable(installed));
        // Compares pixels rather than file bytes, so a PNG compressed differently still matches.
        if (file.convertToFormat(QImage::Format_ARGB32) != stored.convertToFormat(QImage::Format_ARGB32)) {
            const QString fresh = QDir::temp().filePath(QStringLiteral("konnarit.png"));
            // The inner conversion only supplies a colour table. The outer one maps the picture to
            // it, so the file written for the failure message is an indexed image.
            stored
                .convertToFormat(QImage::Format_Indexed8, stored.convertToFormat(QImage::Format_Indexed8).colorTable())
                .save(fresh);
            QFAIL(qPrintable(
                QStringLiteral("%1 differs from the stored picture; the current one is in %2").arg(installed, fresh)));
        }
    }

    void mouseMessagesRaiseTheirEvents() {
        TTrayIcon tray{observed()};
        Raised raised(tray);

        tray.leftButtonUp();
        QCOMPARE(raised.clicks, 1);
        QCOMPARE(raised.doubleClicks, 0);
        tray.leftButtonDoubleClick();
        QCOMPARE(raised.clicks, 1);
        QCOMPARE(raised.doubleClicks, 1);
        tray.rightButtonUp(QPoint(5, 6));
        QCOMPARE(raised.rightClicks, QList<QPoint>{QPoint(5, 6)});
        // The right click raised neither of the left button's events.
        QCOMPARE(raised.clicks + raised.doubleClicks, 2);

        // No handler is set on this tray, so each mouse call must return without calling an empty
        // one.
        TTrayIcon silent{observed()};
        silent.leftButtonUp();
        silent.leftButtonDoubleClick();
        silent.rightButtonUp(QPoint(1, 1));
    }

    void rightClickOpensTheMenuAtTheCursorAfterPendingEvents() {
        QMenu menu;
        menu.addAction(QStringLiteral("Exit"));
        TTrayIcon tray{observed()};
        tray.setPopupMenu(&menu);
        bool pendingRan = false;
        bool pendingRanBeforeMenu = false;
        bool menuOpenAtRightClick = false;
        QPoint rightClickAt;
        // The signal comes just before the menu shows, which is the moment to note whether the
        // queued call had already run.
        connect(&menu, &QMenu::aboutToShow, this, [&] { pendingRanBeforeMenu = pendingRan; });
        tray.OnRightClick = [&](QPoint at) {
            menuOpenAtRightClick = menu.isVisible();
            rightClickAt = at;
        };
        // A queued call runs only when events are processed. Nothing here does so, so
        // rightButtonUp() has to process them itself before it opens the menu.
        QMetaObject::invokeMethod(
            this, [&] { pendingRan = true; }, Qt::QueuedConnection);

        tray.rightButtonUp(QPoint(120, 140));
        QVERIFY(pendingRanBeforeMenu);
        // The handler runs with the menu already on the screen, and rightButtonUp() returns while
        // it is still open.
        QVERIFY(menuOpenAtRightClick);
        QCOMPARE(menu.pos(), QPoint(120, 140));
        QCOMPARE(rightClickAt, QPoint(120, 140));
        menu.close();
    }

    void trayActivationsTakeTheMousePaths() {
        QMenu menu;
        menu.addAction(QStringLiteral("Exit"));
        TTrayIcon tray{observed()};
        tray.setPopupMenu(&menu);
        tray.setActive(true);
        Raised raised(tray);
        QSystemTrayIcon* qt = tray.systemTrayIcon();

        // Trigger counts as a click and the middle button as nothing, which leaves one click after
        // both.
        Q_EMIT qt->activated(QSystemTrayIcon::Trigger);
        Q_EMIT qt->activated(QSystemTrayIcon::MiddleClick);
        QCOMPARE(raised.clicks, 1);
        // The second press of a double click comes as DoubleClick alone; it is a click too.
        Q_EMIT qt->activated(QSystemTrayIcon::DoubleClick);
        QCOMPARE(raised.doubleClicks, 1);
        QCOMPARE(raised.clicks, 2);

        // The activated signal carries no position, so the tray takes the cursor's. The check
        // needs a cursor it can place, and some platforms refuse that.
        QCursor::setPos(QPoint(200, 210));
        if (QCursor::pos() != QPoint(200, 210))
            QSKIP("this platform does not let the cursor be placed");
        Q_EMIT qt->activated(QSystemTrayIcon::Context);
        QCOMPARE(raised.rightClicks, QList<QPoint>{QPoint(200, 210)});
        QVERIFY(menu.isVisible());
        QCOMPARE(menu.pos(), QPoint(200, 210));
        menu.close();
    }

    void errorsInHandlersStayOutOfTheEventLoop() {
        const auto boxes = std::make_shared<RecordingMessageBoxes>();
        TTrayIcon tray{observed()};
        tray.setMessageBoxes(boxes);
        tray.setActive(true);
        // An exception must not pass through Qt's signal delivery. The tray catches it and shows
        // its text in a message box, with a full stop added.
        tray.OnClick = [] { throw std::runtime_error("Click failed"); };
        Q_EMIT tray.systemTrayIcon()->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(boxes->takeShownTexts(), QStringList{QStringLiteral("Click failed.")});
    }
};

// The menus are widgets and need the application object that this macro creates.
QTEST_MAIN(TestTrayIcon)
#include "tst_TrayIcon.moc"
