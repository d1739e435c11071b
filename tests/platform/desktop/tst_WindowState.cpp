// SPDX-License-Identifier: GPL-3.0-or-later
// Where a window's frame goes so that it is whole on the screen's free area.
#include "platform/desktop/WindowState.h"

#include <QTest>

// Checks placeWithin() row by row: given a free area, a wanted position and the frame's outer
// size, it returns the position to use. One dialog size serves all rows, so each differs only in
// area and place.
class TestWindowState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aFrameIsMovedOnlyAsFarAsKeepsItOnTheScreen_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QSize>("outer");
        QTest::addColumn<QPoint>("placed");
        const QSize dialog(355, 265);
        QTest::newRow("whole on the screen: where it is")
            << QRect(0, 0, 800, 600) << QPoint(356, 230) << dialog << QPoint(356, 230);
        // 356 + 355 = 711 and 230 + 265 = 495: the frame ends exactly at the area's edge and still
        // counts as inside.
        QTest::newRow("touching the far edges: where it is")
            << QRect(0, 0, 711, 495) << QPoint(356, 230) << dialog << QPoint(356, 230);
        // 400 - 355 = 45 and 300 - 265 = 35.
        QTest::newRow("past the right and bottom edges: in by as much")
            << QRect(0, 0, 400, 300) << QPoint(356, 230) << dialog << QPoint(45, 35);
        QTest::newRow("past the right edge alone: x only")
            << QRect(0, 0, 600, 800) << QPoint(356, 230) << dialog << QPoint(245, 230);
        QTest::newRow("before a panel on the left and top")
            << QRect(48, 32, 1000, 700) << QPoint(10, 10) << dialog << QPoint(48, 32);
        // Aligning the far edges would give x = 300 - 355 = -55; the top left corner wins.
        QTest::newRow("larger than the screen: at its top left")
            << QRect(0, 0, 300, 200) << QPoint(356, 230) << dialog << QPoint(0, 0);
        // The area's origin counts: 1920 + 400 - 355 = 1965.
        QTest::newRow("a second screen to the right")
            << QRect(1920, 0, 400, 300) << QPoint(2276, 230) << dialog << QPoint(1965, 35);
        QTest::newRow("no screen known: where it is") << QRect() << QPoint(356, 230) << dialog << QPoint(356, 230);
    }
    void aFrameIsMovedOnlyAsFarAsKeepsItOnTheScreen() {
        QFETCH(QRect, area);
        QFETCH(QPoint, place);
        QFETCH(QSize, outer);
        QFETCH(QPoint, placed);
        QCOMPARE(platform::placeWithin(area, place, outer), placed);
    }
};

QTEST_GUILESS_MAIN(TestWindowState)
#include "tst_WindowState.moc"
