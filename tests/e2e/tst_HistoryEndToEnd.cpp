// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private X display: its history window, opened from the menu and by a
// double click, as a user sees it.
#include "logic/history/HistoryFile.h"
#include "platform/DateTime.h"
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

class TestHistoryEndToEnd : public QObject {
    Q_OBJECT

private:
    // The geometry of the shown history window, "WxH+X+Y", or empty while there is none.
    static QString historyWindow(const PrivateDisplay& display, QString* id) {
        const QRegularExpression line(
            QStringLiteral(
                "^\\s*(0x[0-9a-f]+) \"History\": \\(\"konnarit\" \"Konnarit\"\\)\\s+(\\d+x\\d+\\+\\d+\\+\\d+)"),
            QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(display.tree()); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (display.mapped(match.captured(1))) {
                *id = match.captured(1);
                return match.captured(2);
            }
        }
        return {};
    }

private Q_SLOTS:
    void historyWindowOpensCentredFromTheMenuAndByADoubleClick() {
        PrivateDisplay display;
        QString why;
        if (!display.start(&why))
            QSKIP(qPrintable(why));

        TestEnv env;
        // Lines in the program's own forms under this test's locale.
        platform::FormatSettings settings = platform::FormatSettings::fromLocale(QLocale::system());
        settings.dateSeparator = QLatin1Char('/');
        platform::setFormatSettings(settings);
        QByteArray log;
        const double day = platform::encodeDate(1998, 9, 12);
        for (int i = 0; i < 3; ++i) {
            const double start = day + i + platform::encodeTime(14, 3, 27);
            log += history::buildHistoryLine(start, start + platform::encodeTime(1, 6, 33), QStringLiteral("Office"))
                       .toUtf8() +
                   "\r\n";
        }
        TestEnv::write(env.workDir() + QStringLiteral("/Monitor.log"), log);

        QProcess program;
        QVERIFY(
            env.startProgram(program, env.programEnvironment(display.environment()), QProcess::ForwardedErrorChannel));
        const QString mainWindow = display.waitForMainWindow();
        QVERIFY2(!mainWindow.isEmpty(), qPrintable(display.tree()));

        // The menu at a right click on the window, then its History item by its underlined letter.
        const auto xdotool = [&](const QStringList& arguments) { display.run(QStringLiteral("xdotool"), arguments); };
        xdotool({QStringLiteral("mousemove"), QStringLiteral("560"), QStringLiteral("28"), QStringLiteral("click"),
                 QStringLiteral("3")});
        const QString menu = QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+\\d+x\\d+\\+560\\+28");
        QVERIFY2(waitFor([&] {
                     const QStringList ids = display.windows(menu);
                     return !ids.isEmpty() && display.mapped(ids.first());
                 }),
                 qPrintable(display.tree()));
        xdotool({QStringLiteral("key"), QStringLiteral("i")});

        // Centred on the 1024 x 768 screen, with its 609 x 305 client area (no window manager
        // adds a frame here).
        QString id;
        QString geometry;
        // Read until it stands there: a loaded machine may show the window in the instant between
        // its map and the place it was given being applied.
        QVERIFY2(waitFor([&] { return (geometry = historyWindow(display, &id)) == QStringLiteral("609x305+207+231"); }),
                 qPrintable(geometry + QLatin1Char('\n') + display.tree()));
        const QString name =
            display.run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("WM_NAME")});
        QVERIFY2(name.contains(QStringLiteral("\"History\"")), qPrintable(name));

        // A picture of it, for a person to look at.
        if (!QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) {
            const QString picture = QStringLiteral(KONNARIT_BINARY_DIR "/Testing/history-window.png");
            QDir().mkpath(QStringLiteral(KONNARIT_BINARY_DIR "/Testing"));
            display.run(QStringLiteral("import"), {QStringLiteral("-window"), id, picture});
            qInfo("history window: %s", qPrintable(picture));
        }

        // The close box hides it; a double click on the status opens it again.
        const auto historyGone = [&] {
            QString shown;
            return historyWindow(display, &shown).isEmpty();
        };
        display.closeWindow(id);
        QVERIFY2(waitFor(historyGone), qPrintable(display.tree()));
        xdotool({QStringLiteral("mousemove"), QStringLiteral("530"), QStringLiteral("28"), QStringLiteral("click"),
                 QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                 QStringLiteral("1")});
        // Read until it stands there: a loaded machine may show the window in the instant between
        // its map and the place it was given being applied.
        QVERIFY2(waitFor([&] { return (geometry = historyWindow(display, &id)) == QStringLiteral("609x305+207+231"); }),
                 qPrintable(geometry + QLatin1Char('\n') + display.tree()));
        display.closeWindow(id);
        QVERIFY2(waitFor(historyGone), qPrintable(display.tree()));

        display.closeWindow(mainWindow);
        QVERIFY2(program.waitForFinished(10000), qPrintable(display.tree()));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(TestEnv::read(env.workDir() + QStringLiteral("/Monitor.log")), log);
    }
};

QTEST_GUILESS_MAIN(TestHistoryEndToEnd)
#include "tst_HistoryEndToEnd.moc"
