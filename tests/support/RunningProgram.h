// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The real program in a test's home (TestEnv), its standard error kept; killed if it still runs
// when the object goes.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class TestEnv;

class RunningProgram {
public:
    // The window program with env.programEnvironment() and `extra` on top of it, once it watches
    // the line (started() false when it never came that far).
    explicit RunningProgram(const TestEnv& env, const QProcessEnvironment& extra = {});
    // The program with these arguments and this whole environment, once its process has started.
    RunningProgram(const TestEnv& env, const QStringList& arguments, const QProcessEnvironment& environment);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return m_started; }
    qint64 pid() const { return m_process.processId(); }
    // True once it has ended within `ms`; one that has ended already is not signalled (its pid
    // is 0, and a signal to 0 would go to the whole process group, the test's own included).
    bool signal(int number, int ms = 15000);
    bool finished(int ms) { return m_process.waitForFinished(ms) || m_process.state() == QProcess::NotRunning; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    // Everything it wrote to standard error or standard output so far.
    QString errors();
    QString output();

private:
    QProcess m_process;
    bool m_started = false;
    QString m_errors;
    QString m_output;
};
