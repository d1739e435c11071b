// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private home for one test: HOME and XDG_CONFIG_HOME point into a temporary directory, and
// the working directory is a fresh folder in it. Everything is put back when it goes.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString home() const;
    QString settingsDir() const; // $XDG_CONFIG_HOME/konnarit (not created)
    QString workDir() const;

    // The environment for the real program: this one, offscreen, without a session bus, with HOME
    // and XDG_CONFIG_HOME here.
    QProcessEnvironment programEnvironment() const;
    // `base` (a display's or a compositor's session) with HOME and XDG_CONFIG_HOME here.
    QProcessEnvironment programEnvironment(QProcessEnvironment base) const;
    // The environment for the real program on the private session bus at `busAddress`, with no
    // display of any kind, as a recorder started by the user's service manager has it.
    QProcessEnvironment headlessEnvironment(const QString& busAddress) const;

    // Starts the real program in the working directory; false when it does not start.
    bool startProgram(QProcess& program, const QProcessEnvironment& environment, QProcess::ProcessChannelMode channels,
                      const QStringList& arguments = {}) const;
    static QString programPath();

    // Reads or writes a file; the path is absolute or relative to the working directory.
    static QByteArray read(const QString& path);
    static void write(const QString& path, const QByteArray& data);

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldXdg;
    bool m_hadXdg;
    QString m_oldCwd;
};
