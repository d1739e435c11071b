// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/UrlLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QTest>

using platform::TUrlLabel;

class TestUrlLabel : public QObject {
    Q_OBJECT

    QList<QUrl> m_opened;

private Q_SLOTS:
    void init() {
        m_opened.clear();
        TUrlLabel::setOpener([this](const QUrl& url) {
            m_opened.append(url);
            return true;
        });
    }
    void cleanup() { TUrlLabel::setOpener({}); }

    void looksLikeALinkInThePalettesColours_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("link");
        QTest::addColumn<QColor>("visited");
        QTest::newRow("light") << QColor(239, 239, 239) << QColor(0, 0, 255) << QColor(128, 0, 128);
        // GNOME's dark theme.
        QTest::newRow("dark") << QColor(50, 50, 50) << QColor(138, 180, 248) << QColor(200, 160, 255);
    }
    void looksLikeALinkInThePalettesColours() {
        QFETCH(QColor, window);
        QFETCH(QColor, link);
        QFETCH(QColor, visited);
        const QPalette before = QApplication::palette();
        const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
        TUrlLabel label;
        label.setText(QStringLiteral("mailto: konnarit@example.org"));
        label.show();
        // Set after the label is made: a desktop that changes its theme while the program runs.
        QPalette desktop = before;
        desktop.setColor(QPalette::Window, window);
        desktop.setColor(QPalette::Link, link);
        desktop.setColor(QPalette::LinkVisited, visited);
        QApplication::setPalette(desktop);
        QCoreApplication::processEvents();
        QCOMPARE(label.palette().color(label.foregroundRole()), link);
        QVERIFY(!label.font().underline());
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
        QTest::mousePress(&label, Qt::LeftButton);
        QCOMPARE(label.palette().color(label.foregroundRole()), visited);
        QTest::mouseRelease(&label, Qt::LeftButton);
        QCOMPARE(label.palette().color(label.foregroundRole()), link);
    }

    void clickHandsTheCaptionToTheDesktop_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("handed"); // empty: nothing is handed over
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
        QTest::newRow("a command is no link") << "rm -rf ~; echo done"
                                              << "";
    }
    void clickHandsTheCaptionToTheDesktop() {
        QFETCH(QString, caption);
        QFETCH(QString, handed);
        TUrlLabel label;
        label.setText(caption);
        label.resize(200, 13);
        label.show();
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(m_opened, handed.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(handed)});
    }

    void pressLetGoElsewhereOpensNothing() {
        TUrlLabel label;
        label.setText(QStringLiteral("mailto: konnarit@example.org"));
        label.resize(200, 13);
        label.show();
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(250, 40));
        QVERIFY(m_opened.isEmpty());
        QCOMPARE(label.palette().color(label.foregroundRole()), label.palette().color(QPalette::Link));
    }

    void copyPutsTheWholeCaptionOnTheClipboard() {
        TUrlLabel label;
        label.setText(QStringLiteral("mailto: konnarit@example.org"));
        label.show();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&label, &event);
        QMenu* menu = label.contextMenu();
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Copy"));
        menu->actions().first()->trigger();
        menu->close();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("mailto: konnarit@example.org"));
        QVERIFY(m_opened.isEmpty());
    }
};

QTEST_MAIN(TestUrlLabel)
#include "tst_UrlLabel.moc"
