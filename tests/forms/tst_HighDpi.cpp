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
};

int main(int argc, char** argv) {
    // Before the application reads it.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_HighDpi.moc"
