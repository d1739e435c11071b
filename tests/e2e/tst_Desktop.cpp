// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a private X display with a tray host: its window, its tray icon and its
// shutdown, as a user sees them.
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// A private Xvfb display with the trayer tray host on it; both end with the object.
class PrivateDisplay {
public:
    ~PrivateDisplay() {
        for (QProcess* process : {&m_trayer, &m_xvfb}) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
        }
    }

    bool start(QString* why) {
        for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo", "xprop"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                *why = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                           .arg(QLatin1String(tool));
                return false;
            }
        }
        for (int n = 70; n < 200 && m_display.isEmpty(); ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_display = QStringLiteral(":%1").arg(n);
        }
        m_xvfb.start(QStringLiteral("Xvfb"),
                     {m_display, QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24"),
                      QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!waitFor([this] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X") + m_display.mid(1)); })) {
            *why = QStringLiteral("Xvfb did not start on %1").arg(m_display);
            return false;
        }
        m_trayer.setProcessEnvironment(environment());
        m_trayer.start(QStringLiteral("trayer"),
                       {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                        QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                        QStringLiteral("32")});
        if (!waitFor([this] { return tree().contains(QStringLiteral("\"panel\"")); })) {
            *why = QStringLiteral("trayer did not show its panel");
            return false;
        }
        return true;
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No session bus: Qt's tray icon then docks in the X tray host.
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    QString run(const QString& program, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(program, arguments);
        process.waitForFinished(5000);
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    QString tree() const { return run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}); }

    // The ids of the windows whose line in the tree matches, e.g. the program's 220x17 window.
    QStringList windows(const QString& pattern) const {
        QStringList ids;
        const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) ") + pattern,
                                      QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(tree()); it.hasNext();)
            ids.append(it.next().captured(1));
        return ids;
    }

    bool mapped(const QString& id) const {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable"));
    }

    // WM_DELETE_WINDOW, as a window manager's close box sends it.
    void closeWindow(const QString& id) const {
        xcb_connection_t* c = xcb_connect(m_display.toLatin1().constData(), nullptr);
        auto atom = [c](const char* name) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
            return a;
        };
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(id.toUInt(nullptr, 0));
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(c);
        xcb_disconnect(c);
    }

private:
    QString m_display;
    QProcess m_xvfb;
    QProcess m_trayer;
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowTrayIconAndShutdown() {
        PrivateDisplay display;
        QString why;
        if (!display.start(&why))
            QSKIP(qPrintable(why));

        TestEnv env;
        QProcess program;
        program.setProcessEnvironment([&] {
            QProcessEnvironment e = display.environment();
            e.insert(QStringLiteral("HOME"), env.home());
            e.insert(QStringLiteral("XDG_CONFIG_HOME"), env.home() + QStringLiteral("/.config"));
            return e;
        }());
        program.setWorkingDirectory(env.workDir());
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(KONNARIT_BINARY_DIR "/bin/konnarit"), {});
        QVERIFY(program.waitForStarted());

        // The main window: its place, its client area and its state off the taskbar.
        const QString pattern = QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+220x17\\+510\\+20");
        QVERIFY2(waitFor([&] { return !display.windows(pattern).isEmpty(); }), qPrintable(display.tree()));
        const QString window = display.windows(pattern).first();
        QVERIFY(display.mapped(window));
        const QString state =
            display.run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_WM_STATE")});
        QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), qPrintable(state));

        // The tray icon docks in the tray host's panel.
        const QString panel = display.windows(QStringLiteral("\"panel\"")).value(0);
        QVERIFY(!panel.isEmpty());
        QString icon;
        QRegularExpressionMatch at;
        QVERIFY2(
            waitFor([&] {
                const QString text =
                    display.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panel, QStringLiteral("-tree")});
                at =
                    QRegularExpression(
                        QStringLiteral(
                            "(0x[0-9a-f]+) \"Konnarit\".*\\s(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)"))
                        .match(text);
                return at.hasMatch();
            }),
            qPrintable(display.tree()));
        const int x = at.captured(4).toInt() + at.captured(2).toInt() / 2;
        const int y = at.captured(5).toInt() + at.captured(3).toInt() / 2;

        // A click on the icon hides the window, a second one shows it again.
        auto click = [&] {
            display.run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                                    QStringLiteral("click"), QStringLiteral("1")});
        };
        click();
        QVERIFY(waitFor([&] { return !display.mapped(window); }, 3000));
        click();
        QVERIFY(waitFor([&] { return display.mapped(window); }, 3000));

        // The close box ends the program, which writes its settings.
        display.closeWindow(window);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(
            TestEnv::read(env.settingsDir() + QStringLiteral("/Monitor.ini")),
            QByteArray(
                "[Position]\nLeft=510\nTop=20\n[Menu]\nAlwaysonTop=0\nReduced=0\nTotal=0\n[Connections]\nAllRas=1\n"));
    }

    void withoutADisplayItSaysSoAndStops_data() {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("said");
        QTest::newRow("nothing set") << QStringList{} << "there is no display";
        QTest::newRow("an X display that is not there")
            << QStringList{"DISPLAY=:199"} << "the X display :199 cannot be reached";
        QTest::newRow("X asked for, none named") << QStringList{"QT_QPA_PLATFORM=xcb"} << "there is no display";
        QTest::newRow("a Wayland display that is not there")
            << QStringList{"WAYLAND_DISPLAY=wayland-199"} << "the Wayland display wayland-199 cannot be reached";
    }
    void withoutADisplayItSaysSoAndStops() {
        QFETCH(QStringList, settings);
        QFETCH(QString, said);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        for (const QString& setting : settings)
            env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KONNARIT_BINARY_DIR "/bin/konnarit"), {});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QStringList lines =
            QString::fromLocal8Bit(program.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QStringLiteral("konnarit: ") + said), qPrintable(lines.first()));
    }
};

QTEST_GUILESS_MAIN(TestDesktop)
#include "tst_Desktop.moc"
