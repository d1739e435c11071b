// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's windows under a real window manager (openbox), as a user sees them: where
// they open, what the window manager offers for them, the keyboard, and a dark desktop theme.
// Set KONNARIT_SCREENSHOTS to a folder to keep a screenshot of each window there.
#include "dll_res/Globe.h"
#include "platform/DateTime.h"
#include "support/LongHistory.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// At a scale of 1, or of 2 (twice as many device pixels).
const QString MainWindow = QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+(?:220x17|440x34)");
// Unlike the main window's and the About box's patterns, this one has no second size for a scale
// of 2, so a test that runs the program at that scale cannot find the history window by it.
const QString HistoryWindow = QStringLiteral("\"History\": \\(\"konnarit\" \"Konnarit\"\\)\\s+609x305");
const QString AboutBox = QStringLiteral("\"About Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+(?:312x273|624x546)");
// No size is given because the dialog's outer size is the fixed one: its client area is what is
// left inside the window manager's frame, and that differs with the frame's thickness.
const QString SettingsDialog = QStringLiteral("\"Settings\": \\(\"konnarit\" \"Konnarit\"\\)");
const QPoint ScreenCentre(512, 384); // of the private display's 1024 x 768

// WCAG's contrast ratio of two colours.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance from sRGB: each channel is first made linear, with the straight part of
    // the curve for very dark values and the power for the rest, then weighted by how bright the
    // eye sees it.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Black and
    // white give (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1, the lowest value
    // possible.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The program on a private display under openbox with a tray host, in a private home.
class Session {
public:
    // On false, why holds the reason and the tests skip with it instead of failing. It is written
    // through without a check, so it must point to a string.
    bool start(QString* why, const QProcessEnvironment& extra = {}, bool accessibility = false) {
        if (!display.start(why, {.windowManager = true, .trayHost = true}))
            return false;
        // Accessibility has to be up before the program's environment is taken from the display
        // and the program starts.
        if (accessibility && !display.startAccessibility(why))
            return false;
        // Some years of history in the program's own forms, which are this process's: the same
        // locale, and "/" between the parts of a date as the program sets it.
        platform::FormatSettings forms = platform::FormatSettings::fromLocale(QLocale::system());
        forms.dateSeparator = QLatin1Char('/');
        // These settings hold for the whole process, and they must be in place before
        // longHistory() is called on the next line, or its dates would not be in the forms the
        // program reads.
        platform::setFormatSettings(forms);
        TestEnv::write(QStringLiteral("Monitor.log"), longHistory());
        QProcessEnvironment environment = env.programEnvironment(display.environment());
        // The extra variables go in last, so one of the same name replaces what the test
        // environment or the display had set.
        for (const QString& name : extra.keys())
            environment.insert(name, extra.value(name));
        // The program's errors go straight to the test's own error output, so they can be read
        // beside a failure. The wait for the window is reached only if the process started at all.
        if (!env.startProgram(program, environment, QProcess::ForwardedErrorChannel) ||
            !waitFor([this] { return !display.windows(MainWindow).isEmpty(); })) {
            *why = QStringLiteral("the program's window did not show:\n") + display.tree();
            return false;
        }
        // The tray icon docked: its menu is the way to the windows.
        if (!waitFor([this] { return !display.trayIcon(QStringLiteral("Konnarit")).isNull(); })) {
            *why = QStringLiteral("the tray icon did not dock:\n") + display.tree();
            return false;
        }
        return true;
    }

    // The body runs before the members are destroyed, so the program is asked to quit while its
    // display and its home are still there. If it does not end in five seconds it is killed, and
    // the last wait collects the process; for one that has ended, that wait returns at once.
    ~Session() {
        if (program.state() != QProcess::NotRunning) {
            program.terminate();
            if (!program.waitForFinished(5000))
                program.kill();
            program.waitForFinished(1000);
        }
    }

    // Opens the tray's menu, chooses the item of that access key and waits for the window it opens.
    // Tried again while the program is still building its hidden windows after the main one.
    QString open(const QString& key, const QString& pattern) {
        // An attempt fails if the menu does not show, or if the menu shows but the window does
        // not. Three failed attempts give an empty id, which the callers must check before they
        // use it.
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Button 3 is the right mouse button. The icon is looked up again for each attempt, so
            // a place that has changed since the last one does no harm.
            display.click(display.trayIcon(QStringLiteral("Konnarit")), 3);
            if (!waitFor([this] { return display.popupShown(QStringLiteral("konnarit")); }, 5000))
                continue;
            // The menu takes the keyboard just after it is mapped.
            QTest::qWait(150);
            display.key(key);
            // The id is asked for only once a window matches. It can still come back empty, and
            // then the attempt counts as failed like one that timed out.
            const QString id = waitFor([&] { return !display.windows(pattern).isEmpty(); }, 4000)
                                   ? display.shownWindow(pattern)
                                   : QString();
            if (!id.isEmpty())
                return id;
            // A menu left open would take the next attempt's click for itself. Escape is sent only
            // while the popup is there, so that it does not reach some other window.
            if (display.popupShown(QStringLiteral("konnarit")))
                display.key(QStringLiteral("Escape"));
        }
        // The picture shows what was on the screen when the last attempt gave up; it outlives the
        // session only if KONNARIT_SCREENSHOTS is set.
        screenshot(QStringLiteral("not-opened-by-") + key);
        return {};
    }

    bool focused(const QString& id) const {
        // Polls, because the window manager hands over the focus some time after a window is
        // mapped. xdotool prints the id in decimal while window ids are usually written in hex, so
        // base 0 lets the prefix decide: 0x1a00007 and 27262983 are the same window. The id must
        // not be empty, as that would read as 0.
        return waitFor([&] {
            return display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULong() ==
                   id.toULong(nullptr, 0);
        });
    }

    QString property(const QString& id, const QString& name) const {
        return display.run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, name});
    }

    // The client area's place and size on the screen, and with the frame the window manager drew.
    QRect client(const QString& id) const {
        // All four numbers come from one run of xwininfo, so they belong to the same moment. A
        // label that is not found reads as 0, so a window that is gone gives an empty rectangle.
        // The pattern takes a minus sign for a window that reaches past the left or top edge.
        const QString text = display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto number = [&](const char* label) {
            return QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s+(-?\\d+)"))
                .match(text)
                .captured(1)
                .toInt();
        };
        return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                     number("Height"));
    }
    QRect frame(const QString& id) const {
        // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
        const QStringList extents = property(id, QStringLiteral("_NET_FRAME_EXTENTS"))
                                        .section(QLatin1Char('='), 1)
                                        .split(QLatin1Char(','), Qt::SkipEmptyParts);
        // Until the window manager has set the property, xprop prints no "=" and the list is
        // empty. The null rectangle returned then is what the tests wait on with isValid().
        if (extents.size() != 4)
            return {};
        // The order left, right, top, bottom is why the indices go 0, 2, 1, 3. With extents 1, 1,
        // 20, 5, a client of 353x240 at 357,250 has the frame 355x265 at 356,230.
        return client(id).adjusted(-extents.at(0).trimmed().toInt(), -extents.at(2).trimmed().toInt(),
                                   extents.at(1).trimmed().toInt(), extents.at(3).trimmed().toInt());
    }

    // The screen as it is now, kept where KONNARIT_SCREENSHOTS says; also returned.
    QImage screenshot(const QString& name) const {
        // The picture is first written to the session's own temporary folder, so that it can be
        // read back even when no folder to keep it in was named.
        const QString file = QDir(m_shots.path()).filePath(name + QStringLiteral(".png"));
        display.run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
        const QString keep = qEnvironmentVariable("KONNARIT_SCREENSHOTS");
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            // QFile::copy does not overwrite, so a picture of the same name from an earlier run
            // has to go first.
            QFile::remove(QDir(keep).filePath(name + QStringLiteral(".png")));
            QFile::copy(file, QDir(keep).filePath(name + QStringLiteral(".png")));
        }
        // Null if import wrote no file. Tests that look at pixels check for that; those that take
        // the picture just to keep it ignore the result.
        return QImage(file);
    }

    // Members are destroyed in reverse order, so the process object and the test environment go
    // before the display. Keep the display first.
    PrivateDisplay display;
    TestEnv env;
    QProcess program;

private:
    QTemporaryDir m_shots;
};

} // namespace

// Each test starts a Session of its own, so no window, setting or focus is carried from one to the
// next. What the machine lacks makes a test skip; once the session is up, a window that does not
// open is a failure, mostly reported with the display's window tree.
class TestWindowPlaces : public QObject {
    Q_OBJECT

    static bool darkThemePossible(QString* why) {
        // These are Debian's plugin folders for the two architectures. On a system that keeps its
        // plugins elsewhere, the dark tests skip.
        if (!QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so")) &&
            !QFile::exists(QStringLiteral("/usr/lib/aarch64-linux-gnu/qt6/plugins/platformthemes/libqgtk3.so"))) {
            *why = QStringLiteral("the GTK theme for Qt is not installed (./test installs qt6-gtk-platformtheme)");
            return false;
        }
        return true;
    }

    // A screenshot of a failing check, kept where it outlives the test; its path.
    static QString keep(const QImage& screen, const QString& name) {
        // The process id in the name keeps test runs at the same time from writing over each
        // other's pictures.
        const QString path = QDir::temp().filePath(
            QStringLiteral("konnarit-%1-%2.png").arg(name).arg(QCoreApplication::applicationPid()));
        screen.save(path);
        return path;
    }

    // Needed just where a test reads pixels. The other tests also call screenshot(), but they pass
    // without a picture.
    static bool screenshotsPossible(QString* why) {
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
            *why = QStringLiteral("import is not installed (./test installs imagemagick)");
            return false;
        }
        return true;
    }

private Q_SLOTS:
    void theHistoryWindowOpensCentredAtTheSamePlaceEveryTime() {
        Session s;
        QString why;
        if (!s.start(&why))
            QSKIP(qPrintable(why));
        QRect first;
        for (int opening = 1; opening <= 3; ++opening) {
            const QString id = s.open(QStringLiteral("i"), HistoryWindow);
            QVERIFY2(!id.isEmpty(), qPrintable(s.display.tree()));
            // The frame's extents are set by the window manager, which can be later than the
            // moment the window is first seen.
            QVERIFY(waitFor([&] { return s.frame(id).isValid(); }));
            const QRect client = s.client(id);
            const QRect outer = s.frame(id);
            if (opening == 1) {
                first = client;
                s.screenshot(QStringLiteral("history-light"));
            }
            QCOMPARE(client, first);
            // Two pixels in all are allowed because halves are rounded down twice, once in placing
            // and once in QRect::center(). A frame of 611x331 on this screen belongs at
            // 206.5,218.5; placed at 206,218 its centre is 511,383, which is a distance of exactly
            // 2.
            QVERIFY2((outer.center() - ScreenCentre).manhattanLength() <= 2,
                     qPrintable(QStringLiteral("frame %1,%2 %3x%4")
                                    .arg(outer.x())
                                    .arg(outer.y())
                                    .arg(outer.width())
                                    .arg(outer.height())));
            QVERIFY(s.focused(id));
            s.display.key(QStringLiteral("Return")); // OK
            // The window must be gone before the next round, or open() could find this showing
            // instead of a new one.
            QVERIFY(waitFor([&] { return !s.display.mapped(id); }));
        }
    }

    void theAboutBoxOpensCentred() {
        Session s;
        QString why;
        if (!s.start(&why))
            QSKIP(qPrintable(why));
        const QString id = s.open(QStringLiteral("b"), AboutBox);
        QVERIFY2(!id.isEmpty(), qPrintable(s.display.tree()));
        QVERIFY(waitFor([&] { return s.frame(id).isValid(); }));
        s.screenshot(QStringLiteral("about-light"));
        const QRect outer = s.frame(id);
        QVERIFY2((outer.center() - ScreenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2").arg(outer.center().x()).arg(outer.center().y())));
    }

    void fixedWindowsOfferNeitherMaximizeNorResize() {
        Session s;
        QString why;
        if (!s.start(&why))
            QSKIP(qPrintable(why));
        const QString main = s.display.shownWindow(MainWindow);
        const QString history = s.open(QStringLiteral("i"), HistoryWindow);
        QVERIFY2(!main.isEmpty() && !history.isEmpty(), qPrintable(s.display.tree()));
        QStringList windows{main, history};
        // The size is written as xprop prints it, such as "220 by 17". A check that fails in here
        // leaves just the lambda: the test is marked as failed but goes on with the next window.
        const auto check = [&](const QString& id, const QString& size) {
            QString actions;
            QVERIFY(waitFor([&] {
                // The close action is the sign that the window manager has written its list.
                // Without this wait, a list not yet set would pass the checks below for what must
                // be absent.
                actions = s.property(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
                return actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"));
            }));
            for (const char* offered : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                        "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN"})
                QVERIFY2(!actions.contains(QLatin1String(offered)), qPrintable(actions));
            QVERIFY(actions.contains(QStringLiteral("_NET_WM_ACTION_MOVE")));
            // The Motif hints, which most window managers read for the buttons and handles they
            // draw: functions given, and among them neither resizing (2) nor maximizing (16), nor
            // "all but" (1). Openbox draws its buttons of what is not allowed greyed.
            const QStringList motif = s.property(id, QStringLiteral("_MOTIF_WM_HINTS"))
                                          .section(QLatin1Char('='), 1)
                                          .split(QLatin1Char(','), Qt::SkipEmptyParts);
            // The five fields are flags, functions, decorations, input mode and status; the first
            // two matter here.
            QVERIFY2(motif.size() == 5, qPrintable(motif.join(QLatin1Char(','))));
            const uint flags = motif.at(0).trimmed().toUInt(nullptr, 0);
            const uint functions = motif.at(1).trimmed().toUInt(nullptr, 0);
            // Bit 1 of the flags says that the functions field counts. Without it a window manager
            // ignores that field and offers everything.
            QVERIFY(flags & 1);
            // Bit 1 of the functions turns the meaning round, so that the other bits are what is
            // taken away. Move (4), minimize (8) and close (32) together make 44, which shares no
            // bit with 1 + 2 + 16 = 19 and passes.
            QVERIFY2(!(functions & (1 | 2 | 16)), qPrintable(motif.join(QLatin1Char(','))));
            // An equal minimum and maximum size is how an X11 window tells the window manager that
            // its size is fixed.
            const QString hints = s.property(id, QStringLiteral("WM_NORMAL_HINTS"));
            QVERIFY2(hints.contains(QStringLiteral("program specified minimum size: ") + size) &&
                         hints.contains(QStringLiteral("program specified maximum size: ") + size),
                     qPrintable(hints));
        };
        check(main, QStringLiteral("220 by 17"));
        check(history, QStringLiteral("609 by 305"));
        s.display.key(QStringLiteral("Return"));
        QVERIFY(waitFor([&] { return !s.display.mapped(history); }));
        const QString about = s.open(QStringLiteral("b"), AboutBox);
        QVERIFY2(!about.isEmpty(), qPrintable(s.display.tree()));
        check(about, QStringLiteral("312 by 273"));
        s.display.key(QStringLiteral("Return"));
        QVERIFY(waitFor([&] { return !s.display.mapped(about); }));
        // The settings dialog: its outer size is the design's, its client what the frame leaves.
        const QString settings = s.open(QStringLiteral("s"), SettingsDialog);
        QVERIFY2(!settings.isEmpty(), qPrintable(s.display.tree()));
        // The dialog may first appear with another place or size and be corrected once its frame
        // is known, so the exact rectangle is waited for.
        QVERIFY(waitFor([&] { return s.frame(settings) == QRect(356, 230, 355, 265); }, 3000));
        const QRect client = s.client(settings);
        // The expected size is read from the window itself, since it depends on the frame; the
        // check is then that the minimum and maximum both equal it.
        check(settings, QStringLiteral("%1 by %2").arg(client.width()).arg(client.height()));
    }

    void theMenuKeysOpenThePopupMenu_data() {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Menu") << "Menu";
        QTest::newRow("Shift+F10") << "shift+F10";
    }
    void theMenuKeysOpenThePopupMenu() {
        QFETCH(QString, keys);
        Session s;
        QString why;
        if (!s.start(&why))
            QSKIP(qPrintable(why));
        const QString main = s.display.shownWindow(MainWindow);
        QVERIFY(!main.isEmpty());
        // The pointer on the window, which gets the keyboard by a click, as a user gives it.
        const QRect place = s.client(main);
        s.display.click(place.center());
        QVERIFY(s.focused(main));
        s.display.key(keys);
        QVERIFY(waitFor([&] { return s.display.popupShown(QStringLiteral("konnarit")); }, 5000));
        s.display.key(QStringLiteral("Escape"));
    }

    void settingsWorkFromTheKeyboardAlone() {
        Session s;
        QString why;
        if (!s.start(&why))
            QSKIP(qPrintable(why));
        const QString dialog = s.open(QStringLiteral("s"), SettingsDialog);
        QVERIFY2(!dialog.isEmpty(), qPrintable(s.display.tree()));
        QVERIFY(s.focused(dialog));
        // Its frame is known from the first showing: the outer size and place of the design.
        QVERIFY(waitFor([&] { return s.frame(dialog) == QRect(356, 230, 355, 265); }, 3000));
        // The digits fill the entry as 01:30:00, without typing the colons. That is 3600 + 1800 =
        // 5400 seconds, the total looked for in the file below.
        s.display.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("013000")});
        // Return applies; the question answered No gives the keyboard back to the dialog.
        s.display.key(QStringLiteral("Return"));
        // Both questions have the same title, so the first must be seen to close before the second
        // is looked for, or the old one could be taken for it.
        QString question = s.display.shownWindow(QStringLiteral("\"Information\": "));
        QVERIFY2(!question.isEmpty(), qPrintable(s.display.tree()));
        QVERIFY(s.focused(question));
        s.display.key(QStringLiteral("Escape"));
        QVERIFY(waitFor([&] { return !s.display.mapped(question); }));
        QVERIFY(s.focused(dialog));
        // Tab to the clock button, Space, and Return for Yes.
        s.display.key(QStringLiteral("Tab"));
        s.display.key(QStringLiteral("space"));
        question = s.display.shownWindow(QStringLiteral("\"Information\": "));
        QVERIFY2(!question.isEmpty(), qPrintable(s.display.tree()));
        QVERIFY(s.focused(question));
        s.display.key(QStringLiteral("Return"));
        // Yes closes the dialog as well as the question, so it is the dialog that is waited for.
        QVERIFY(waitFor([&] { return !s.display.mapped(dialog); }));
        const QString hive = s.env.settingsDir() + QStringLiteral("/registry.txt");
        // The file is polled because the program writes it in its own time. The closing quote in
        // the text keeps a longer number that starts with 5400 from matching.
        QVERIFY2(waitFor([&] { return TestEnv::read(hive).contains("\"Total\"=\"5400\"\n"); }),
                 TestEnv::read(hive).constData());
        // Shown again, what is typed goes into the entry at once, though the clock button had the
        // focus when it hid.
        const QString again = s.open(QStringLiteral("s"), SettingsDialog);
        QVERIFY2(!again.isEmpty(), qPrintable(s.display.tree()));
        QVERIFY(s.focused(again));
        // Minutes and seconds above 59 are taken as they are: 99:99:99 is 356400 + 5940 + 99 =
        // 362439 seconds.
        s.display.run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("999999")});
        s.display.key(QStringLiteral("Return"));
        question = s.display.shownWindow(QStringLiteral("\"Information\": "));
        QVERIFY2(!question.isEmpty(), qPrintable(s.display.tree()));
        QVERIFY(s.focused(question));
        s.display.key(QStringLiteral("Return"));
        QVERIFY2(waitFor([&] { return TestEnv::read(hive).contains("\"Total\"=\"362439\"\n"); }),
                 TestEnv::read(hive).constData());
    }

    void aScreenReaderHearsTheSettingsControlsByTheirNames() {
        Session s;
        QString why;
        if (!s.start(&why, {}, true))
            QSKIP(qPrintable(why));
        const QString dialog = s.open(QStringLiteral("s"), SettingsDialog);
        QVERIFY2(!dialog.isEmpty(), qPrintable(s.display.tree()));
        QString heard;
        // The tree is read again until the button's name is in it, as the controls may not be
        // there at the first reading. The last reading stays in heard for the checks and messages
        // that follow.
        const bool named = waitFor([&] {
            heard = s.display.accessibleTree();
            return heard.contains(QStringLiteral("Set the total"));
        });
        QVERIFY2(named, qPrintable(heard));
        const QStringList lines = heard.split(QLatin1Char('\n'));
        // One role, named "push button" by Debian 12's AT-SPI and "button" by Debian 13's.
        QVERIFY2(
            !lines.filter(QRegularExpression(QStringLiteral("^\\s*(push button|button): Set the total$"))).isEmpty(),
            qPrintable(heard));
        QVERIFY2(!lines.filter(QRegularExpression(QStringLiteral("^\\s*(text|entry): New Total \\(hh:mm:ss\\):$")))
                      .isEmpty(),
                 qPrintable(heard));
    }

    void aScreenReaderHearsTheMainAndHistoryWindowsByTheirRolesAndNames() {
        Session s;
        QString why;
        if (!s.start(&why, {}, true))
            QSKIP(qPrintable(why));
        const QString history = s.open(QStringLiteral("i"), HistoryWindow);
        QVERIFY2(!history.isEmpty(), qPrintable(s.display.tree()));
        QString heard;
        // The lambda refers to heard, so it searches the latest reading, and heard must be
        // refreshed before each round of checks.
        const auto has = [&](const QString& pattern) {
            return QRegularExpression(pattern, QRegularExpression::MultilineOption).match(heard).hasMatch();
        };
        // The roles of the two lists are left open and just their names are fixed, while the
        // window and the buttons must have the right role too.
        const QStringList wanted{
            QStringLiteral("^\\s*frame: Konnarit"), QStringLiteral("^\\s*\\w[\\w ]*: Months and days$"),
            QStringLiteral("^\\s*\\w[\\w ]*: Connections of the day$"), QStringLiteral("^\\s*(push )?button: Print$"),
            QStringLiteral("^\\s*(push )?button: Clear$")};
        QVERIFY2(waitFor([&] {
                     heard = s.display.accessibleTree();
                     // All the patterns must match in the same reading; parts found in different
                     // readings do not add up.
                     return std::all_of(wanted.begin(), wanted.end(), has);
                 }),
                 qPrintable(heard));
        // Looked for in the reading that passed above: the main window must not be announced as a
        // mere filler.
        QVERIFY2(!has(QStringLiteral("^\\s*filler: Konnarit")), qPrintable(heard));
    }

    void aScreenReaderHearsTheMailLinkAsALink() {
        Session s;
        QString why;
        if (!s.start(&why, {}, true))
            QSKIP(qPrintable(why));
        const QString about = s.open(QStringLiteral("b"), AboutBox);
        QVERIFY2(!about.isEmpty(), qPrintable(s.display.tree()));
        QString heard;
        const QRegularExpression link(QStringLiteral("^\\s*link: mailto: \\S+@\\S+$"),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(waitFor([&] {
                     heard = s.display.accessibleTree();
                     return link.match(heard).hasMatch();
                 }),
                 qPrintable(heard));
    }

    void theHintShowsWhenTheMouseRestsOnTheWindow() {
        Session s;
        QString why;
        if (!s.start(&why, {}, true))
            QSKIP(qPrintable(why));
        const QString main = s.display.shownWindow(MainWindow);
        QVERIFY(!main.isEmpty());
        // As after the start: the window is not the active one.
        QVERIFY(s.display.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULong() !=
                main.toULong(nullptr, 0));
        const QPoint at = s.client(main).center();
        // Two moves, one pixel apart, so that the window gets a movement inside it even if the
        // pointer was there already; a move to the same place would give none.
        s.display.run(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y() - 1)});
        s.display.run(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        QString heard;
        QVERIFY2(waitFor([&] {
                     heard = s.display.accessibleTree();
                     // The hint is read through accessibility, which is why this session starts
                     // with it. What follows "since" varies, so just the beginning is compared.
                     return heard.contains(QStringLiteral("Monitoring since "));
                 }),
                 qPrintable(heard));
        s.screenshot(QStringLiteral("main-hint"));
    }

    void theGlobeIsSharpAtAScaleOfTwo_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theGlobeIsSharpAtAScaleOfTwo() {
        QFETCH(bool, dark);
        QString why;
        if (!screenshotsPossible(&why))
            QSKIP(qPrintable(why));
        // This starts empty and holds nothing but the additions; start() lays them over the full
        // environment.
        QProcessEnvironment twice;
        twice.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        if (dark) {
            if (!darkThemePossible(&why))
                QSKIP(qPrintable(why));
            twice.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
            twice.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
        }
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        Session s;
        if (!s.start(&why, twice))
            QSKIP(qPrintable(why));
        const QString id = s.open(QStringLiteral("b"), AboutBox);
        QVERIFY2(!id.isEmpty(), qPrintable(s.display.tree()));
        // A window can be mapped before it is painted, so the drawing gets half a second before
        // the picture is taken.
        QTest::qWait(500);
        const QString name = QStringLiteral("about-scale2-") + theme;
        const QImage screen = s.screenshot(name).convertToFormat(QImage::Format_ARGB32);
        QVERIFY(!screen.isNull());
        // The middle of the globe, clear of the ellipse and the circle drawn over it: the globe's
        // drawing at 64 pixels on the panel, not the 32-pixel picture stretched.
        const QPoint globe = s.client(id).topLeft() + QPoint(8 + 32, 6 + 24) * 2;
        // A bare spot of the panel below the globe, from which the background is taken, so the
        // comparison does not depend on the theme's colours. Positions are in the window's own
        // units and doubled for the screen: 12,206 becomes 24,412.
        const QRgb panel = screen.pixel(s.client(id).topLeft() + QPoint(8 + 4, 6 + 200) * 2);
        QImage expected(64, 64, QImage::Format_ARGB32);
        expected.fill(panel);
        {
            // The painter has to end before the image is read, which the inner block sees to.
            // Drawing over the panel's colour makes any see-through pixels blend as they do in the
            // window.
            QPainter painter(&expected);
            painter.drawImage(0, 0, dll_res::drawGlobe(0, 64));
        }
        int off = 0;
        int seen = 0;
        // This band is 48 by 24, so 1152 pixels are compared.
        for (int y = 20; y < 44; ++y) {
            for (int x = 8; x < 56; ++x) {
                const QRgb a = screen.pixel(globe + QPoint(x, y));
                const QRgb b = expected.pixel(x, y);
                ++seen;
                // A pixel counts as different when its worst channel is more than 8 steps of 255
                // away, which leaves room for rounding in the blending.
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) > 8)
                    ++off;
            }
        }
        // Fewer than one pixel in twenty may differ: of 1152, 57 pass (1140 is below 1152) and 58
        // do not (1160).
        QVERIFY2(off * 20 < seen,
                 qPrintable(QStringLiteral("%1 of %2 pixels are not the drawing's; the screen is in %3")
                                .arg(off)
                                .arg(seen)
                                .arg(keep(screen, name))));
        // The settings dialog at the same scale, for the eye.
        s.display.key(QStringLiteral("Return"));
        QVERIFY(waitFor([&] { return !s.display.mapped(id); }));
        const QString settings = s.open(QStringLiteral("s"), SettingsDialog);
        QVERIFY2(!settings.isEmpty(), qPrintable(s.display.tree()));
        QTest::qWait(500);
        s.screenshot(QStringLiteral("settings-scale2-") + theme);
    }

    void windowsReadUnderADarkDesktopTheme() {
        QString why;
        if (!screenshotsPossible(&why))
            QSKIP(qPrintable(why));
        if (!darkThemePossible(&why))
            QSKIP(qPrintable(why));
        QProcessEnvironment dark;
        dark.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
        dark.insert(QStringLiteral("GTK_THEME"), QStringLiteral("Adwaita:dark"));
        Session s;
        if (!s.start(&why, dark))
            QSKIP(qPrintable(why));
        const QString about = s.open(QStringLiteral("b"), AboutBox);
        QVERIFY2(!about.isEmpty(), qPrintable(s.display.tree()));
        QTest::qWait(500);
        const QImage screen = s.screenshot(QStringLiteral("about-dark"));
        QVERIFY(!screen.isNull());
        // The texts of the box, right of the globe: the panel's colour is the most common there,
        // and the ink farthest from it must stand out by WCAG's 4.5:1.
        const QRect client = s.client(about);
        // The offsets follow the box's layout and stay inside its 312x273 client area: the
        // rectangle covers 96 to 295 across and 22 to 231 down.
        const QRect texts = QRect(client.x() + 8 + 88, client.y() + 6 + 16, 200, 210);
        QHash<QRgb, int> counts;
        for (int y = texts.top(); y <= texts.bottom(); ++y)
            for (int x = texts.left(); x <= texts.right(); ++x)
                ++counts[screen.pixel(x, y)];
        // There is a first entry, as the rectangle is never empty. The loop then moves to the
        // colour with the highest count, which is the background because letters cover less than
        // the space around them.
        QRgb panel = counts.cbegin().key();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > counts.value(panel))
                panel = it.key();
        // GTK falls back to a light look when the theme is not there. That is a matter of the
        // machine and not of the program, so it skips.
        if (QColor(panel).lightnessF() > 0.5)
            QSKIP("the dark GTK theme did not load: the panel is light");
        // Every text line of the box, one at a time: the maker, the product, the version, the
        // notice, the link, and the three facts.
        for (const int top : {16, 40, 80, 96, 120, 160, 184, 208}) {
            double best = 1;
            // Each line is searched over 13 rows. The best pixel counts because the smoothed edges
            // of letters are blends with the panel and have less contrast than the ink itself.
            for (int y = client.y() + 6 + top; y < client.y() + 6 + top + 13; ++y)
                for (int x = texts.left(); x <= texts.right(); ++x)
                    best = std::max(best, contrast(QColor(screen.pixel(x, y)), QColor(panel)));
            QVERIFY2(best >= 4.5, qPrintable(QStringLiteral("the line at %1: %2").arg(top).arg(best)));
        }
        s.display.key(QStringLiteral("Return"));
        QVERIFY(waitFor([&] { return !s.display.mapped(about); }));
        const QString history = s.open(QStringLiteral("i"), HistoryWindow);
        QVERIFY2(!history.isEmpty(), qPrintable(s.display.tree()));
        QTest::qWait(500);
        // The history window and the settings dialog are pictured for the eye; no contrast is
        // measured on them.
        s.screenshot(QStringLiteral("history-dark"));
        s.display.key(QStringLiteral("Return"));
        const QString dialog = s.open(QStringLiteral("s"), SettingsDialog);
        QVERIFY(!dialog.isEmpty());
        QTest::qWait(500);
        s.screenshot(QStringLiteral("settings-dark"));
    }
};

// The windows belong to the program, a process of its own, so the test needs no display
// connection. Painting on a QImage works without one.
QTEST_GUILESS_MAIN(TestWindowPlaces)
#include "tst_WindowPlaces.moc"
