// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RunningProgram.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QFile>
#include <QTest>

#include <csignal>

// Runs the program as a child process with its two output streams kept apart, and ends it with the
// object. This constructor lays `extra` over the test's environment, a key in both taking its
// value from `extra`, and then waits for a file the program makes while starting. The other
// constructor returns without that wait.
RunningProgram::RunningProgram(const TestEnv& env, const QProcessEnvironment& extra) {
    QProcessEnvironment e = env.programEnvironment();
    for (const QString& key : extra.keys())
        e.insert(key, extra.value(key));
    m_started = env.startProgram(m_process, e, QProcess::SeparateChannels);
    // The running total's key is made just before the line is opened.
    const QString hive = env.settingsDir() + QStringLiteral("/registry.txt");
    // A failed start skips the ten-second wait, since the left side is already false.
    m_started = m_started && waitFor([&] { return QFile::exists(hive); }, 10000);
    // The file appears before the line is open, so its existence alone would be too early a sign.
    QTest::qWait(500);
}

RunningProgram::RunningProgram(const TestEnv& env, const QStringList& arguments,
                               const QProcessEnvironment& environment) {
    m_started = env.startProgram(m_process, environment, QProcess::SeparateChannels, arguments);
}

RunningProgram::~RunningProgram() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // kill() only asks for the end; this waits for it, so that QProcess is not destroyed with
        // its child still running.
        m_process.waitForFinished(5000);
    }
}

bool RunningProgram::signal(int number, int ms) {
    if (m_process.state() == QProcess::NotRunning)
        return true;
    if (pid() > 0)
        ::kill(pid_t(pid()), number);
    return finished(ms);
}

QString RunningProgram::errors() {
    // Reading empties QProcess's buffer, so the text is gathered in the member and a later call
    // still returns all of it.
    m_errors += QString::fromUtf8(m_process.readAllStandardError());
    return m_errors;
}

QString RunningProgram::output() {
    m_output += QString::fromUtf8(m_process.readAllStandardOutput());
    return m_output;
}
