// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private print server: a cupsd of its own with its configuration, spool, logs and socket in
// a temporary directory, listening on that socket only. The machine's printers and settings are
// never touched. The server ends with the object.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class PrivateCups {
public:
    PrivateCups();
    ~PrivateCups();
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Starts the server with no queue; false with a reason when that is not possible here.
    bool start(QString* why);

    // A queue of the system's cups-pdf backend, made the default, whose PDFs land in
    // outputDir(). Needs root: cups-pdf runs as root and reads its settings from a fixed
    // system path, which the server sees replaced by ours in a mount namespace of its own.
    bool addPdfQueue(const QString& name, QString* why);
    // start() and addPdfQueue(), as most tests want them.
    bool startWithPdfQueue(const QString& name, QString* why);
    bool rejectJobs(const QString& name, QString* why);
    bool removeQueue(const QString& name, QString* why);

    // CUPS_SERVER for the clients, and no queue named by the user's environment.
    void applyTo(QProcessEnvironment& env) const;
    // The same for this process; libcups is told to read it again.
    void applyToThisProcess() const;
    QString server() const;

    // Waits until every job has left the queue; false after `ms` milliseconds.
    bool waitForJobs(int ms = 60000) const;
    // The PDFs cups-pdf wrote, by name.
    QStringList outputFiles() const;
    QString outputDir() const;
    // The distance from the top of the page to the top of the printable area of the queue's
    // default paper, in points, as its PPD states it; -1 when it says nothing.
    double printableTop(const QString& queue) const;
    // The page log: one line per printed page, with the job's title.
    QString pageLog() const;
    // The last lines of the server's error log, for messages.
    QString logTail() const;

private:
    bool run(const QString& tool, const QStringList& arguments, QString* why) const;
    QString path(const QString& name) const;

    QTemporaryDir m_dir;
    QProcess m_cupsd;
    bool m_pdfBackend = false;
};
