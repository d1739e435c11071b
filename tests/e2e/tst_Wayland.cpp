// SPDX-License-Identifier: GPL-3.0-or-later
// The real program in a Wayland session with XWayland, as today's desktops start it: a headless
// weston compositor on a private socket.
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

// weston with XWayland in a private runtime folder; it ends with the object.
class Compositor {
public:
    ~Compositor() {
        m_weston.terminate();
        if (!m_weston.waitForFinished(5000))
            m_weston.kill();
        m_weston.waitForFinished(1000);
    }

    bool start(QString* why) {
        for (const char* tool : {"weston", "Xwayland", "xwininfo", "xprop"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
                *why = QStringLiteral("%1 is not installed (./test installs it)").arg(QLatin1String(tool));
                return false;
            }
        }
        if (QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"))
                .entryList({QStringLiteral("libqwayland*.so")})
                .isEmpty()) {
            *why = QStringLiteral("Qt's Wayland plugin is not installed (qt6-wayland)");
            return false;
        }
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_socket = QStringLiteral("konnarit-test-%1").arg(::getpid());
        const QString log = m_runtime.filePath(QStringLiteral("weston.log"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_weston.setProcessEnvironment(env);
        m_weston.start(QStringLiteral("weston"), {QStringLiteral("--backend=headless-backend.so"),
                                                  QStringLiteral("--xwayland"), QStringLiteral("--socket=") + m_socket,
                                                  QStringLiteral("--log=") + log, QStringLiteral("--idle-time=0")});
        // weston says where XWayland listens once it is ready for clients.
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
        if (!waitFor([&] {
                const auto match = listening.match(QString::fromLocal8Bit(TestEnv::read(log)));
                m_x11 = match.captured(1);
                return match.hasMatch() && QFile::exists(m_runtime.filePath(m_socket));
            })) {
            *why = QStringLiteral("weston with XWayland did not start: ") + QString::fromLocal8Bit(TestEnv::read(log));
            return false;
        }
        return true;
    }

    // A Wayland session's variables, with XWayland's display; no platform chosen.
    QProcessEnvironment session() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socket);
        env.insert(QStringLiteral("DISPLAY"), m_x11);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/no-session-bus"));
        return env;
    }

    // What an X11 tool reads on XWayland's display.
    QString x11(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment env = session();
        tool.setProcessEnvironment(env);
        tool.start(arguments.first(), arguments.mid(1));
        tool.waitForFinished(5000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }

private:
    QTemporaryDir m_runtime;
    QString m_socket;
    QString m_x11;
    QProcess m_weston;
};

const QString MainWindow = QStringLiteral("^\\s*(0x[0-9a-f]+) \"Konnarit\": \\(\"konnarit\" \"Konnarit\"\\)\\s+220x17");

} // namespace

class TestWayland : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theWindowGoesToXWaylandUnlessTheUserChoseWayland_data() {
        QTest::addColumn<QString>("userPlatform");
        QTest::addColumn<bool>("onX11");
        QTest::newRow("no platform chosen") << "" << true;
        QTest::newRow("the user's Wayland") << "wayland" << false;
    }
    void theWindowGoesToXWaylandUnlessTheUserChoseWayland() {
        QFETCH(QString, userPlatform);
        QFETCH(bool, onX11);
        Compositor compositor;
        QString why;
        if (!compositor.start(&why))
            QSKIP(qPrintable(why));

        TestEnv env;
        QProcess program;
        QProcessEnvironment e = env.programEnvironment(compositor.session());
        if (!userPlatform.isEmpty())
            e.insert(QStringLiteral("QT_QPA_PLATFORM"), userPlatform);
        // Under the sanitizers: the Wayland client libraries keep allocations to the end that the
        // leak checker cannot even name; the program's own leaks are checked on X11.
        if (!userPlatform.isEmpty())
            e.insert(QStringLiteral("LSAN_OPTIONS"),
                     e.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        QVERIFY(env.startProgram(program, e, QProcess::SeparateChannels));

        const QRegularExpression window(MainWindow, QRegularExpression::MultilineOption);
        auto x11Window = [&] {
            return window
                .match(compositor.x11({QStringLiteral("xwininfo"), QStringLiteral("-root"), QStringLiteral("-tree")}))
                .captured(1);
        };
        if (onX11) {
            QVERIFY2(waitFor([&] { return !x11Window().isEmpty(); }),
                     qPrintable(QString::fromLocal8Bit(program.readAllStandardError())));
            // A tool window; weston's own window manager keeps no skip-taskbar state (it has no
            // taskbar), so that state is seen under openbox in tst_WindowReach.
            const QString type = compositor.x11(
                {QStringLiteral("xprop"), QStringLiteral("-id"), x11Window(), QStringLiteral("_NET_WM_WINDOW_TYPE")});
            QVERIFY2(type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")), qPrintable(type));
        } else {
            // Running, on Wayland: nothing on XWayland's display.
            QTest::qWait(2000);
            QCOMPARE(program.state(), QProcess::Running);
            QCOMPARE(x11Window(), QString());
        }

        program.terminate();
        QVERIFY(program.waitForFinished(30000));
        const QString said = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(program.exitCode() == 0, qPrintable(said));
        QCOMPARE(said.contains(QStringLiteral("does not let a program place its window")), !onX11);
    }
};

QTEST_GUILESS_MAIN(TestWayland)
#include "tst_Wayland.moc"
