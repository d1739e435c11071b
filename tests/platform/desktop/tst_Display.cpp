// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Display.h"

#include <QTest>

using platform::PlatformFacts;

// Checks which Qt platform is chosen from four facts: the user's request, whether X11 and Wayland
// are there, and whether Qt has its Wayland plugin. Each row goes through choosePlatform, and the
// test compares the platform's name and whether a notice comes with it. The facts are plain
// values, so no display is needed. An empty name means that nothing is chosen here, either because
// the user's request stands or because no display can be used.
class TestDisplay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void platformChoice_data() {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("waylandPlugin");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("saysWhatWaylandDoesNotAllow");

        QTest::newRow("an X desktop") << "" << true << false << false << "xcb" << false;
        // X11 is preferred where both are there, and then there is no notice.
        QTest::newRow("a Wayland session with XWayland") << "" << true << true << true << "xcb" << false;
        QTest::newRow("Wayland without XWayland") << "" << false << true << true << "wayland" << true;
        QTest::newRow("Wayland without XWayland or Qt's plugin") << "" << false << true << false << "" << false;
        QTest::newRow("no display at all") << "" << false << false << true << "" << false;
        QTest::newRow("the user's Wayland") << "wayland" << true << true << true << "" << true;
        // The notice goes by the first entry of the list, and, as the next row shows, only where
        // Wayland is there.
        QTest::newRow("the user's list, Wayland first") << "wayland;xcb" << true << true << true << "" << true;
        QTest::newRow("the user's Wayland, none there") << "wayland" << true << false << true << "" << false;
        QTest::newRow("the user's X11") << "xcb" << true << true << true << "" << false;
        QTest::newRow("the user's offscreen") << "offscreen" << false << false << false << "" << false;
    }
    void platformChoice() {
        QFETCH(QString, requested);
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        QFETCH(bool, waylandPlugin);
        QFETCH(QString, platform);
        QFETCH(bool, saysWhatWaylandDoesNotAllow);
        const platform::PlatformChoice choice =
            platform::choosePlatform(PlatformFacts{requested, x11, wayland, waylandPlugin});
        QCOMPARE(choice.platform, platform);
        QCOMPARE(!choice.notice.isEmpty(), saysWhatWaylandDoesNotAllow);
        if (saysWhatWaylandDoesNotAllow)
            for (const char* behaviour : {"place its window", "above", "taskbar"})
                QVERIFY2(choice.notice.contains(QLatin1String(behaviour)), qPrintable(choice.notice));
    }
};

QTEST_GUILESS_MAIN(TestDisplay)
#include "tst_Display.moc"
