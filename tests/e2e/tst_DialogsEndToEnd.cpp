// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private X display: the menu's Settings sets the running total, and the
// about box keeps the tray icon turning while it is open.
#include "support/PrivateDisplay.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

const QString Program = QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+");

} // namespace

class TestDialogsEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateDisplay> m_display;
    std::unique_ptr<TestEnv> m_env;
    std::unique_ptr<QProcess> m_program;
    QString m_window;

    QString run(const QString& tool, const QStringList& arguments) { return m_display->run(tool, arguments); }
    void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }

    // The window whose line in the tree matches, once it is on screen.
    QString shown(const QString& pattern) { return m_display->shownWindow(pattern); }

    // Opens the popup menu on the main window and chooses the item of this access key.
    bool choose(const QString& key) {
        xdotool({QStringLiteral("mousemove"), QStringLiteral("560"), QStringLiteral("28"), QStringLiteral("click"),
                 QStringLiteral("3")});
        if (shown(Program + QStringLiteral("\\d+x\\d+\\+560\\+28")).isEmpty())
            return false;
        // The menu takes the keyboard just after it is mapped.
        QTest::qWait(150);
        xdotool({QStringLiteral("key"), key});
        return true;
    }

    // Waits until the window has the keyboard, so that what is typed next goes to it.
    bool focused(const QString& id) {
        return waitFor([&] {
            return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULong() ==
                   id.toULong(nullptr, 0);
        });
    }

    QString title() {
        return run(QStringLiteral("xprop"), {QStringLiteral("-id"), m_window, QStringLiteral("WM_NAME")});
    }

private Q_SLOTS:
    void init() {
        m_display = std::make_unique<PrivateDisplay>();
        QString why;
        if (!m_display->start(&why))
            QSKIP(qPrintable(why));
        m_env = std::make_unique<TestEnv>();
        m_program = std::make_unique<QProcess>();
        QVERIFY(m_env->startProgram(*m_program, m_env->programEnvironment(m_display->environment()),
                                    QProcess::ForwardedErrorChannel));
        m_window = m_display->waitForMainWindow();
        QVERIFY2(!m_window.isEmpty(), qPrintable(m_display->tree()));
    }
    void cleanup() {
        // Ended by the signal a session's end sends: the close box is the other suite's subject.
        if (m_program && m_program->state() != QProcess::NotRunning) {
            m_program->terminate();
            if (!m_program->waitForFinished(10000))
                m_program->kill();
        }
        m_program.reset();
        m_env.reset();
        m_display.reset();
    }

    void settingsSetsTheRunningTotal() {
        QVERIFY(choose(QStringLiteral("s")));
        const QString dialog = shown(QStringLiteral("\"Settings\": .*355x265\\+356\\+230"));
        QVERIFY2(!dialog.isEmpty(), qPrintable(m_display->tree()));
        QVERIFY(focused(dialog));
        xdotool({QStringLiteral("type"), QStringLiteral("013000")});
        // The clock-face button: the group box at 8, 8, the button at 288, 48 in it.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("664"), QStringLiteral("298"), QStringLiteral("click"),
                 QStringLiteral("1")});
        const QString question = shown(QStringLiteral("\"Information\": "));
        QVERIFY2(!question.isEmpty(), qPrintable(m_display->tree()));
        QVERIFY(focused(question));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(waitFor([&] { return !m_display->mapped(dialog); }));
        const QString hive = m_env->settingsDir() + QStringLiteral("/registry.txt");
        QVERIFY2(TestEnv::read(hive).contains("[HKEY_CURRENT_USER\\Tavq001\\Identification]\n\"Total\"=\"5400\"\n"),
                 TestEnv::read(hive).constData());

        QVERIFY(choose(QStringLiteral("t")));
        QVERIFY2(waitFor([&] { return title().contains(QStringLiteral("\"Konnarit     Total = 01:30:00  ")); }),
                 qPrintable(title()));
    }

    void theTrayTurnsWhileTheAboutBoxIsOpen() {
        const QString panel = m_display->windows(QStringLiteral("\"panel\"")).value(0);
        QVERIFY(!panel.isEmpty());
        QString icon;
        QVERIFY(waitFor([&] {
            const QString tree =
                run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panel, QStringLiteral("-tree")});
            icon = QRegularExpression(QStringLiteral("(0x[0-9a-f]+) \"Konnarit\"")).match(tree).captured(1);
            return !icon.isEmpty() && !m_display->pixels(icon).isEmpty();
        }));
        // The pictures the icon shows within `ms`.
        auto pictures = [&](int ms) {
            QSet<QByteArray> seen;
            waitFor(
                [&] {
                    seen.insert(m_display->pixels(icon));
                    return false;
                },
                ms);
            return seen;
        };
        // Whether the icon comes to rest: one picture for 600 ms, within a few seconds.
        auto comesToRest = [&] { return waitFor([&] { return pictures(600).size() == 1; }, 5000); };
        QVERIFY(comesToRest());

        QVERIFY(choose(QStringLiteral("b")));
        const QString box = shown(QStringLiteral("\"About Konnarit\": .*312x273"));
        QVERIFY2(!box.isEmpty(), qPrintable(m_display->tree()));
        QVERIFY(pictures(1200).size() >= 3);

        QVERIFY(focused(box));
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(waitFor([&] { return !m_display->mapped(box); }));
        QVERIFY(comesToRest());
    }
};

QTEST_GUILESS_MAIN(TestDialogsEndToEnd)
#include "tst_DialogsEndToEnd.moc"
