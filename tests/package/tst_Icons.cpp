// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's icons drawn by the build, and the icon of the program's windows.
#include "dll_res/GetIcon.h"
#include "forms/AboutMon.h"
#include "forms/MonitorFixture.h"
#include "forms/PrintMon.h"
#include "forms/SettingsForm.h"
#include "platform/desktop/Icon.h"
#include "platform/desktop/StoredPicture.h"

#include <QIcon>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// Compares the globe in the places where it appears: the PNG files the build draws for the icon
// theme, the picture ICON_1 and the icons of the program's windows. Images are compared pixel by
// pixel, so argb first brings both sides to one format.
QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

QString themeIcon(int size) {
    return QStringLiteral(KONNARIT_BINARY_DIR "/icons/hicolor/%1x%1/apps/konnarit.png").arg(size);
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theThemeHasTheGlobeAtEverySize_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%dx%d", size, size) << size;
    }
    void theThemeHasTheGlobeAtEverySize() {
        QFETCH(int, size);
        const QImage icon = argb(QImage(themeIcon(size)));
        QVERIFY2(!icon.isNull(), qPrintable(themeIcon(size)));
        QCOMPARE(icon.size(), QSize(size, size));
        const int last = size - 1;
        // The corners must be clear and the middle solid, which a picture with a filled background
        // or an empty one would fail. At size 16 the corners lie at 0 and 15 and the middle at 8.
        for (const QPoint corner : {QPoint(0, 0), QPoint(last, 0), QPoint(0, last), QPoint(last, last)})
            QCOMPARE(qAlpha(icon.pixel(corner)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }

    void theThemesIconIsTheTraysFirstPicture() {
        // The caller owns the returned image, so the pointer frees it.
        const std::unique_ptr<QImage> first(GetIcon("ICON_1"));
        QVERIFY(first);
        // Images of different sizes are never equal, so ICON_1 has to be 32 by 32 too.
        QCOMPARE(argb(QImage(themeIcon(32))), argb(*first));
    }

    void everyWindowShowsTheGlobe() {
        MonitorFixture fixture;
        TForm1* form1 = fixture.start();
        TAboutBox& aboutBox = form1->aboutWindow();
        TForm2& form2 = form1->historyWindow();
        TSettingsForm& settingsForm = form1->settingsWindow();
        const QImage globe = argb(platform::storedTrayPicture());
        // The windows come from the main form's own accessors, so each is checked as the program
        // builds it.
        for (QWidget* window : std::initializer_list<QWidget*>{form1, &aboutBox, &form2, &settingsForm}) {
            const QIcon icon = window->windowIcon();
            QVERIFY2(!icon.isNull(), qPrintable(window->windowTitle()));
            QCOMPARE(argb(icon.pixmap(32, 32).toImage()), globe);
        }
    }
};

QTEST_MAIN(TestIcons)
#include "tst_Icons.moc"
