// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' own pictures on a screen of two device pixels a pixel: drawn at that resolution,
// not the one-pixel pictures stretched.
#include "forms/MonitorFixture.h"

#include "dll_res/Globe.h"
#include "forms/AboutMon.h"
#include "forms/SettingsForm.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QToolButton>

namespace {

// The largest difference of one channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max(
                {largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

class TestHighDpi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theScreenHasTwoDevicePixelsAPixel() { QCOMPARE(qApp->devicePixelRatio(), 2.0); }

    void theAboutBoxsGlobeIsDrawnAtTheScreensResolution() {
        MonitorFixture m;
        m.start();
        TAboutBox box{m.services};
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QImage shown = box.Image1->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shown.size(), QSize(64, 64));
        // The globe of 64 pixels on the panel.
        QImage expected(64, 64, QImage::Format_ARGB32);
        expected.fill(box.Image1->palette().color(QPalette::Window));
        {
            QPainter painter(&expected);
            painter.drawImage(0, 0, dll_res::drawGlobe(0, 64));
        }
        QVERIFY2(largestDifference(shown, expected) <= 2,
                 qPrintable(QString::number(largestDifference(shown, expected))));
    }

    void theSettingsClockIsDrawnAtTheScreensResolution() {
        MonitorFixture m;
        m.start();
        TSettingsForm dialog{m.services, m.form->recorder()};
        const QIcon glyph = dialog.SpeedButton1->icon();
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QPixmap drawn = glyph.pixmap(dialog.SpeedButton1->iconSize(), 2.0, mode);
            QCOMPARE(drawn.devicePixelRatio(), 2.0);
            QCOMPARE(drawn.size(), QSize(36, 36));
        }
        // At one device pixel a pixel, the design's 18 pixels.
        QCOMPARE(glyph.pixmap(dialog.SpeedButton1->iconSize(), 1.0).size(), QSize(18, 18));
    }

    // The offscreen screen of 800 by 800 device pixels is 400 by 400 pixels here: the dialog's
    // designed place, (356, 230), used to put most of it off the screen. It moves as little as
    // keeps it whole on the screen (at a scale of 1 it stays at its place, as tst_SettingsForm
    // shows).
    void theSettingsDialogStaysOnASmallScreen() {
        MonitorFixture m;
        m.start();
        TSettingsForm dialog{m.services, m.form->recorder()};
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QRect screen = dialog.screen()->availableGeometry();
        QVERIFY(!screen.contains(QRect(QPoint(356, 230), dialog.frameGeometry().size())));
        QVERIFY2(screen.contains(dialog.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                         .arg(dialog.frameGeometry().x())
                                                                         .arg(dialog.frameGeometry().y())
                                                                         .arg(dialog.frameGeometry().width())
                                                                         .arg(dialog.frameGeometry().height())));
        // Against the far edges, give or take the device pixel a scale of 2 rounds an odd size by.
        const QPoint gap = screen.bottomRight() - dialog.frameGeometry().bottomRight();
        QVERIFY2(gap.x() >= 0 && gap.x() <= 1 && gap.y() >= 0 && gap.y() <= 1,
                 qPrintable(QStringLiteral("%1,%2 from the corner").arg(gap.x()).arg(gap.y())));
    }
};

int main(int argc, char** argv) {
    // Before the application reads it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_HighDpi.moc"
