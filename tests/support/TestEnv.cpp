// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Redirects the whole test process into a temporary directory and builds matching environments for
// child processes. The initializers save the old HOME, XDG_CONFIG_HOME and working directory
// before the body changes them, and the destructor puts them back. As these are process-wide,
// instances that overlap must end in reverse order. Every environment built here passes through
// the overload that takes a base, and startProgram() runs the binary with the one it is given.
TestEnv::TestEnv()
    : m_oldHome(qgetenv("HOME")), m_oldXdg(qgetenv("XDG_CONFIG_HOME")),
      m_hadXdg(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), m_oldCwd(QDir::currentPath()) {
    QDir(m_dir.path()).mkpath(QStringLiteral("home/.config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("work"));
    qputenv("HOME", home().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home() + QStringLiteral("/.config")).toLocal8Bit());
    QDir::setCurrent(workDir());
}

TestEnv::~TestEnv() {
    // Comes before the members are destroyed, so the process has left the directory by the time
    // m_dir deletes it.
    QDir::setCurrent(m_oldCwd);
    qputenv("HOME", m_oldHome);
    // qgetenv() gives an empty array for an unset variable as well as an empty one, so the flag
    // decides between restoring and unsetting.
    if (m_hadXdg)
        qputenv("XDG_CONFIG_HOME", m_oldXdg);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString TestEnv::home() const {
    return m_dir.path() + QStringLiteral("/home");
}

QString TestEnv::settingsDir() const {
    return home() + QStringLiteral("/.config/konnarit");
}

QString TestEnv::workDir() const {
    return m_dir.path() + QStringLiteral("/work");
}

QProcessEnvironment TestEnv::programEnvironment() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // No session bus, even where the machine has one: the program takes its one-instance name
    // there, and the suites running side by side would each find the others' program.
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/no-session-bus"));
    return programEnvironment(e);
}

QProcessEnvironment TestEnv::programEnvironment(QProcessEnvironment base) const {
    base.insert(QStringLiteral("HOME"), home());
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
    return base;
}

QProcessEnvironment TestEnv::headlessEnvironment(const QString& busAddress) const {
    QProcessEnvironment e = programEnvironment();
    // Replaces the dead address that programEnvironment() has just put in.
    e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        e.remove(QLatin1String(name));
    return e;
}

bool TestEnv::startProgram(QProcess& program, const QProcessEnvironment& environment,
                           QProcess::ProcessChannelMode channels, const QStringList& arguments) const {
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(workDir());
    program.setProcessChannelMode(channels);
    program.start(programPath(), arguments);
    return program.waitForStarted();
}

QString TestEnv::programPath() {
    return QStringLiteral(KONNARIT_BINARY_DIR "/bin/konnarit");
}

QByteArray TestEnv::read(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestEnv::write(const QString& path, const QByteArray& data) {
    QFile file(path);
    // The parent directory must exist already, since QFile does not make it; failure aborts the
    // test run.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(data);
}
