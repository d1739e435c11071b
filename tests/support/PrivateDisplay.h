// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

// A private Xvfb display with the trayer tray host on it, and on request the openbox window
// manager or no tray host at all; everything ends with the object.
class PrivateDisplay {
public:
    struct Options {
        bool windowManager = false; // openbox
        bool trayHost = true;       // trayer
    };

    ~PrivateDisplay() {
        for (QProcess* process : {&m_bus, &m_trayer, &m_openbox, &m_xvfb}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
        }
        if (!m_lockFile.isEmpty())
            ::unlink(QFile::encodeName(m_lockFile).constData());
    }

    bool start(QString* why) { return start(why, Options()); }
    bool start(QString* why, Options options) {
        QStringList tools = {"Xvfb", "xdotool", "xwininfo", "xprop"};
        if (options.trayHost)
            tools << "trayer";
        if (options.windowManager)
            tools << "openbox";
        for (const QString& tool : tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                *why = QStringLiteral("%1 is not installed (./test installs it)").arg(tool);
                return false;
            }
        }
        if (!startServer(why))
            return false;
        if (options.windowManager) {
            m_openbox.setProcessEnvironment(environment());
            m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            if (!waitFor([this] {
                    return run(QStringLiteral("xprop"),
                               {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                        .contains(QStringLiteral("window id"));
                })) {
                *why = QStringLiteral("openbox did not start");
                return false;
            }
        }
        return !options.trayHost || startTrayHost(why);
    }

    // The tray host, started late or again.
    bool startTrayHost(QString* why) {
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

    // The tray host goes away, as when the panel is closed.
    void stopTrayHost() {
        m_trayer.terminate();
        if (!m_trayer.waitForFinished(3000))
            m_trayer.kill();
        m_trayer.waitForFinished(1000);
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // No session bus: Qt's tray icon then docks in the X tray host. A bus that is not there
        // rather than none, which would start one of its own on the display for each program.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/no-session-bus"));
        if (!m_busAddress.isEmpty()) {
            // A private bus, without a StatusNotifierItem host unless a test brings one: the tray
            // icon then still docks in trayer.
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
            if (m_accessibility)
                env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        }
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

    QString display() const { return m_display; }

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

    // The program's main window at its first place, as a fresh home starts it.
    static QString mainWindowPattern() {
        return QStringLiteral("\"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+220x17\\+510\\+20");
    }

    // The first window whose line in the tree matches, once it is mapped; empty when none comes.
    QString shownWindow(const QString& pattern) const {
        QString id;
        waitFor([&] {
            for (const QString& candidate : windows(pattern)) {
                if (mapped(candidate)) {
                    id = candidate;
                    return true;
                }
            }
            return false;
        });
        return id;
    }

    // The program's main window once it is mapped at its first place; empty when it does not come.
    QString waitForMainWindow() const { return shownWindow(mainWindowPattern()); }

    // The window's _NET_WM_STATE atoms, as the window manager and the program left them.
    QStringList netWmState(const QString& id) const {
        const QString text = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")})
                                 .section(QLatin1Char('='), 1);
        QStringList atoms;
        for (const QString& atom : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            atoms << atom.trimmed();
        return atoms;
    }

    // The windows the window manager manages (_NET_CLIENT_LIST), as a taskbar reads them.
    QStringList clientList() const {
        const QString text = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST")})
                                 .section(QLatin1Char('#'), 1);
        QStringList ids;
        for (const QString& id : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids << QString::number(id.trimmed().toUInt(nullptr, 0), 16).prepend(QStringLiteral("0x"));
        return ids;
    }

    // The place of a window on the screen, as xwininfo tells it.
    QPoint place(const QString& id) const {
        const QString text = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        const auto x = QRegularExpression(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)")).match(text);
        const auto y = QRegularExpression(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)")).match(text);
        return QPoint(x.captured(1).toInt(), y.captured(1).toInt());
    }

    // The middle of the icon named so in the tray host's panel; null while it is not docked there.
    QPoint trayIcon(const QString& name) const {
        const QString panel = windows(QStringLiteral("\"panel\"")).value(0);
        if (panel.isEmpty())
            return {};
        const QString text = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), panel, QStringLiteral("-tree")});
        const auto at =
            QRegularExpression(
                QStringLiteral("(0x[0-9a-f]+) \"%1\".*\\s(\\d+)x(\\d+)\\+-?\\d+\\+-?\\d+\\s+\\+(-?\\d+)\\+(-?\\d+)")
                    .arg(QRegularExpression::escape(name)))
                .match(text);
        if (!at.hasMatch())
            return {};
        return QPoint(at.captured(4).toInt() + at.captured(2).toInt() / 2,
                      at.captured(5).toInt() + at.captured(3).toInt() / 2);
    }

    // Mouse clicks and keys through the XTEST extension, as a user gives them.
    void click(QPoint at, int button = 1, int count = 1) const {
        run(QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QString::number(count), QString::number(button)});
    }
    void key(const QString& keys) const { run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}); }

    // Whether a popup of the program's class is open: a mapped window that bypasses the window
    // manager, as Qt makes its menus.
    bool popupShown(const QString& windowClass) const {
        const QString children =
            run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) .*\\(\"%1\" ").arg(windowClass),
                                      QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(children); it.hasNext();) {
            const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), it.next().captured(1)});
            if (info.contains(QStringLiteral("IsViewable")) &&
                info.contains(QStringLiteral("Override Redirect State: yes")))
                return true;
        }
        return false;
    }

    bool mapped(const QString& id) const {
        return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable"));
    }

    // The window's pixels as the X server holds them; empty when the window cannot be read.
    QByteArray pixels(const QString& id) const {
        xcb_connection_t* c = xcb_connect(m_display.toLatin1().constData(), nullptr);
        const xcb_window_t window = xcb_window_t(id.toUInt(nullptr, 0));
        QByteArray result;
        if (xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr)) {
            if (xcb_get_image_reply_t* image = xcb_get_image_reply(
                    c,
                    xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
                    nullptr)) {
                result = QByteArray(reinterpret_cast<const char*>(xcb_get_image_data(image)),
                                    xcb_get_image_data_length(image));
                std::free(image);
            }
            std::free(geometry);
        }
        xcb_disconnect(c);
        return result;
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
        // Checked, so the server has handled the request before the connection goes: a message
        // flushed just before a disconnect was now and then never delivered.
        std::free(xcb_request_check(c, xcb_send_event_checked(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT,
                                                              reinterpret_cast<const char*>(&event))));
        xcb_disconnect(c);
    }

    // A private D-Bus session with the accessibility bus: programs started with environment()
    // from now on show what their windows hold to accessibleTree(). False with a reason when the
    // tools are missing.
    bool startAccessibility(QString* why) {
        QProcess probe;
        probe.start(python(), {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Atspi', '2.0')")});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0) {
            *why = QStringLiteral("python3-gi or gir1.2-atspi-2.0 is not installed (./test installs them)");
            return false;
        }
        if (!startSessionBus(why))
            return false;
        m_accessibility = true;
        return true;
    }

    // A private D-Bus session for the programs started with environment() from now on; its
    // address is sessionBus().
    bool startSessionBus(QString* why) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
            *why = QStringLiteral("dbus-daemon is not installed (./test installs it)");
            return false;
        }
        // The accessibility bus launcher puts its socket in XDG_RUNTIME_DIR, else in the home's
        // cache, where the launchers of suites running side by side would take it from each other.
        QProcessEnvironment busEnvironment = QProcessEnvironment::systemEnvironment();
        busEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
        m_bus.setProcessEnvironment(busEnvironment);
        QStringList arguments = {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address=1")};
        if (m_onlyServices) {
            if (!writeBusConfig(why))
                return false;
            arguments[0] = QStringLiteral("--config-file=") + m_runtimeDir.filePath(QStringLiteral("bus.conf"));
        }
        m_bus.start(QStringLiteral("dbus-daemon"), arguments);
        if (!waitFor([this] { return m_bus.canReadLine() || m_bus.state() == QProcess::NotRunning; })) {
            *why = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        m_busAddress = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
        if (m_busAddress.isEmpty()) {
            *why = QStringLiteral("dbus-daemon did not start");
            return false;
        }
        return true;
    }

    QString sessionBus() const { return m_busAddress; }

    // Before startSessionBus or startAccessibility: the private bus starts on demand only the
    // services of these files of /usr/share/dbus-1/services (e.g. "org.a11y.Bus.service"), so
    // that no desktop service installed on the machine (a notification daemon) starts on it.
    void onlyServices(const QStringList& serviceFiles) { m_onlyServices = serviceFiles; }

    // Every accessible object of the programs on the private session, one "role: name" line
    // each, indented two blanks a level.
    QString accessibleTree() const {
        return run(python(), {QStringLiteral(KONNARIT_SOURCE_DIR "/tests/support/accessible-tree.py")});
    }

private:
    // The system's Python, which has the system's introspection bindings.
    static QString python() {
        return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
    }

    bool writeBusConfig(QString* why) {
        const QString services = m_runtimeDir.filePath(QStringLiteral("services"));
        QDir().mkpath(services);
        for (const QString& name : *m_onlyServices)
            QFile::copy(QStringLiteral("/usr/share/dbus-1/services/") + name, services + QLatin1Char('/') + name);
        QFile config(m_runtimeDir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write the private bus's settings: %1").arg(config.errorString());
            return false;
        }
        config.write(
            QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                           "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                           "<servicedir>%2</servicedir><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                           "<allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_runtimeDir.path(), services)
                .toUtf8());
        return true;
    }

    // The display's number is taken through X's lock file in /tmp before Xvfb starts on it, as
    // every X server that locks its display does (weston's Xwayland among them). Xvfb's own
    // -displayfd choice takes no lock and sees only the listening sockets of its network namespace,
    // so a suite in a private one, or a server that goes by the lock files, took the same number
    // and replaced /tmp/.X11-unix/XN; the clients that then reached the wrong server reset it under
    // the program, which could not connect. A lock of a process that is gone is taken over.
    bool startServer(QString* why) {
        for (int number = 0; number < 1000; ++number) {
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
            if (!takeLock(lock))
                continue;
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                ::unlink(QFile::encodeName(lock).constData());
                *why = QStringLiteral("no pipe for Xvfb");
                return false;
            }
            const int writeEnd = fds[1];
            m_xvfb.setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
            // -noreset: a client of another suite that still reaches this number must not reset
            // the server under the program when it leaves.
            m_xvfb.start(QStringLiteral("Xvfb"),
                         {QStringLiteral(":%1").arg(number), QStringLiteral("-nolock"), QStringLiteral("-noreset"),
                          QStringLiteral("-displayfd"), QString::number(writeEnd), QStringLiteral("-screen"),
                          QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                          QStringLiteral("tcp")});
            ::close(writeEnd);
            QByteArray said;
            pollfd pfd = {fds[0], POLLIN, 0};
            while (!said.endsWith('\n') && ::poll(&pfd, 1, 10000) > 0) {
                char c;
                if (::read(fds[0], &c, 1) != 1)
                    break;
                said.append(c);
            }
            ::close(fds[0]);
            if (said.trimmed() == QByteArray::number(number)) {
                // The lock names the server, as X's own do.
                QFile file(lock);
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    file.write(QByteArray::number(m_xvfb.processId()).rightJustified(10, ' ') + '\n');
                m_lockFile = lock;
                m_display = QLatin1Char(':') + QString::number(number);
                return true;
            }
            // Taken in this network namespace without a lock: the next number.
            m_xvfb.kill();
            m_xvfb.waitForFinished(3000);
            ::unlink(QFile::encodeName(lock).constData());
        }
        *why = QStringLiteral("Xvfb did not start on any free display");
        return false;
    }

    // Creates the lock file, or takes over one whose process is gone; false when it is held.
    static bool takeLock(const QString& lock) {
        const QByteArray path = QFile::encodeName(lock);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
            if (fd >= 0) {
                const QByteArray pid = QByteArray::number(::getpid()).rightJustified(10, ' ') + '\n';
                const bool written = ::write(fd, pid.constData(), size_t(pid.size())) == pid.size();
                ::close(fd);
                return written;
            }
            if (errno != EEXIST)
                return false;
            QFile file(lock);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            bool ok = false;
            const pid_t holder = pid_t(file.readAll().trimmed().toInt(&ok));
            // Just made, its pid not written yet: held.
            if (!ok || holder <= 0 || ::kill(holder, 0) == 0 || errno != ESRCH)
                return false;
            ::unlink(path.constData());
        }
        return false;
    }

    QString m_display;
    QString m_lockFile;
    QProcess m_xvfb;
    QProcess m_openbox;
    QProcess m_trayer;
    QProcess m_bus;
    QString m_busAddress;
    bool m_accessibility = false;
    std::optional<QStringList> m_onlyServices;
    QTemporaryDir m_runtimeDir;
};
