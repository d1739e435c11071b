// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/UrlLabel.h"
#include "support/OpenedLinks.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>
#include <cmath>

using platform::TUrlLabel;

namespace {

// Checks a label that acts as a link: its colours under changing desktop palettes, what a click
// hands over, and its Copy menu. Labels get their opener from m_opened, which records the URLs, so
// a test can compare them and no program is started. The colour tests change the application's
// palette through setDesktopColours() and put the old one back with a scope guard. contrast()
// gives the ratio of two colours' luminances, from 1 for equal ones to 21 for black and white,
// whichever comes first.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, since the weights below apply to linear light. Dark values lie on
        // the straight part of the curve, the others on the power part.
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // With the brighter colour on top the ratio is at least 1. White on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Starts from the current palette, so the other roles keep their colours. The change holds for the
// whole application, and the caller has to restore it.
void setDesktopColours(const QColor& window, const QColor& link, const QColor& visited) {
    QPalette desktop = QApplication::palette();
    desktop.setColor(QPalette::Window, window);
    desktop.setColor(QPalette::Link, link);
    desktop.setColor(QPalette::LinkVisited, visited);
    QApplication::setPalette(desktop);
    // The widgets hear of it through the event loop.
    QCoreApplication::processEvents();
}

} // namespace

class TestUrlLabel : public QObject {
    Q_OBJECT

    OpenedLinks m_opened;

private Q_SLOTS:
    void init() { m_opened.clear(); }

    void looksLikeALinkInThePalettesColours_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("link");
        QTest::addColumn<QColor>("visited");
        QTest::newRow("light") << QColor(239, 239, 239) << QColor(0, 0, 255) << QColor(128, 0, 128);
        QTest::newRow("dark") << QColor(50, 50, 50) << QColor(138, 180, 248) << QColor(200, 160, 255);
    }
    void looksLikeALinkInThePalettesColours() {
        QFETCH(QColor, window);
        QFETCH(QColor, link);
        QFETCH(QColor, visited);
        const QPalette before = QApplication::palette();
        // A failed QCOMPARE returns from the function at once; the guard restores the palette on
        // that path too.
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        TUrlLabel label;
        label.setOpener(m_opened.opener());
        label.setText(QStringLiteral("mailto: konnarit@example.org"));
        label.show();
        // Set after the label is made: a desktop that changes its theme while the program runs.
        setDesktopColours(window, link, visited);
        QCOMPARE(label.textColour(), link);
        QVERIFY(!label.font().underline());
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        // The visited colour shows only while the button is held: the release brings the link
        // colour back.
        QTest::mousePress(&label, Qt::LeftButton);
        QCOMPARE(label.textColour(), visited);
        QTest::mouseRelease(&label, Qt::LeftButton);
        QCOMPARE(label.textColour(), link);
        // And it is drawn so.
        const QImage drawn = label.grab().toImage();
        // One pixel in exactly the link colour is enough, as smoothed edges of the letters are
        // blends with the background.
        bool inked = false;
        for (int y = 0; y < drawn.height() && !inked; ++y)
            for (int x = 0; x < drawn.width() && !inked; ++x)
                inked = QColor(drawn.pixel(x, y)) == link;
        QVERIFY(inked);
    }

    void aLinkColourTooDimForItsBackgroundIsMadeReadable_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("link");
        // The blue GNOME's dark theme gives links, 3.5:1 on its panels.
        QTest::newRow("dark panel") << QColor(48, 48, 48) << QColor(53, 132, 228);
        QTest::newRow("light panel") << QColor(239, 239, 239) << QColor(120, 170, 255);
    }
    void aLinkColourTooDimForItsBackgroundIsMadeReadable() {
        QFETCH(QColor, window);
        QFETCH(QColor, link);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        // Here the colours are in place before the label is made, so it must adjust the link
        // colour from the start.
        setDesktopColours(window, link, link);
        TUrlLabel label;
        label.setOpener(m_opened.opener());
        const QColor shown = label.textColour();
        // Measured on the colour the label reports, not on the palette's, which stays as dim as it
        // was set.
        QVERIFY2(contrast(shown, window) >= 4.5, qPrintable(shown.name()));
        // The same hue, lighter on dark and darker on light.
        QVERIFY(qAbs(shown.hslHueF() - link.hslHueF()) < 0.02);
        // Compares two truths: on the dark panel, lightness 0.19, the colour must have become
        // lighter; on the light one, 0.94, it must not.
        QCOMPARE(shown.lightnessF() > link.lightnessF(), window.lightnessF() < 0.5);
    }

    void clickHandsTheCaptionToTheDesktop_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("handed"); // empty: nothing is handed over
        // The blank after "mailto:" belongs to the caption and has to be gone from the URL.
        QTest::newRow("mail link with its blank") << "mailto: konnarit@example.org"
                                                  << "mailto:konnarit@example.org";
        QTest::newRow("mail link without a blank") << "mailto:konnarit@example.org"
                                                   << "mailto:konnarit@example.org";
        QTest::newRow("web link with blanks around") << "  https://example.org/a  "
                                                     << "https://example.org/a";
        QTest::newRow("blank caption") << "   "
                                       << "";
        QTest::newRow("empty caption") << ""
                                       << "";
        // The caption is text that might be anything, so one that is not a link must not reach the
        // desktop.
        QTest::newRow("a command is no link") << "rm -rf ~; echo done"
                                              << "";
    }
    void clickHandsTheCaptionToTheDesktop() {
        QFETCH(QString, caption);
        QFETCH(QString, handed);
        TUrlLabel label;
        label.setOpener(m_opened.opener());
        label.setText(caption);
        label.resize(200, 13);
        label.show();
        QTest::mouseClick(&label, Qt::LeftButton);
        // Nothing handed over means an empty list. Without the distinction, an empty string would
        // stand for a list holding one empty QUrl.
        QCOMPARE(m_opened.urls(), handed.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(handed)});
    }

    void pressLetGoElsewhereOpensNothing() {
        TUrlLabel label;
        label.setOpener(m_opened.opener());
        label.setText(QStringLiteral("mailto: konnarit@example.org"));
        label.resize(200, 13);
        label.show();
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
        // The label is 200 by 13, so this point lies outside it in both directions. The release
        // cancels the click but must still end the pressed colour.
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(250, 40));
        QVERIFY(m_opened.urls().isEmpty());
        QCOMPARE(label.textColour(), label.palette().color(QPalette::Link));
    }

    void copyPutsTheWholeCaptionOnTheClipboard() {
        TUrlLabel label;
        label.setOpener(m_opened.opener());
        label.setText(QStringLiteral("mailto: konnarit@example.org"));
        label.show();
        // Sent straight to the label, because a simulated right click does not bring a context
        // menu event on every platform.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&label, &event);
        QMenu* menu = label.contextMenu();
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Copy"));
        menu->actions().first()->trigger();
        menu->close();
        // The clipboard gets the caption as written, blank included, unlike the URL a click hands
        // over.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("mailto: konnarit@example.org"));
        QVERIFY(m_opened.urls().isEmpty());
    }
};

QTEST_MAIN(TestUrlLabel)
#include "tst_UrlLabel.moc"
