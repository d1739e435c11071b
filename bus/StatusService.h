// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program on the session bus: org.konnarit.Konnarit at /org/konnarit/Konnarit, interface
// org.konnarit.Konnarit1 (data/org.konnarit.Konnarit1.xml). A second view of the recorder beside
// the windows: it follows the recorder's signals and status text, tells what changed only when it
// changed, and sends nothing while idle. Elapsed, which changes every second, is never told
// (clients count it from the start), so logging costs the bus nothing a second either; the line's
// counters are read for the bus only while a client that shows them (WatchCounters) is on it. It
// reaches the windows only through the small interface the program hands it.

#include "logic/status/StatusSnapshot.h"
#include "platform/DateTime.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>

namespace connection {
struct ConnectionRecord;
}
namespace recorder {
class Recorder;
}

namespace bus {

// What the bus may ask of the windows; the program that shows some hands one in.
class Windows {
public:
    virtual ~Windows() = default;
    // Shows the main window as a click on the tray icon does when it is hidden, and raises it.
    virtual void show() = 0;
    // What a click on the tray icon does: hides or shows the main window.
    virtual void toggle() = 0;
    // Opens the history window from the event loop, as the History command does; false, opening
    // nothing, while it cannot (a connection is timed, another window waits for an answer).
    virtual bool showHistory() = 0;
};

class StatusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.konnarit.Konnarit1")
    Q_PROPERTY(QString State READ state)
    Q_PROPERTY(QString StatusText READ statusText)
    Q_PROPERTY(QString ConnectionName READ connectionName)
    Q_PROPERTY(QString ConnectionStart READ connectionStart)
    Q_PROPERTY(qlonglong Elapsed READ elapsed)
    Q_PROPERTY(qlonglong TotalSeconds READ totalSeconds)
    Q_PROPERTY(qlonglong PeriodSeconds READ periodSeconds)
    Q_PROPERTY(qulonglong PeriodBytes READ periodBytes)
    Q_PROPERTY(qlonglong AllowanceSeconds READ allowanceSeconds)
    Q_PROPERTY(qulonglong AllowanceBytes READ allowanceBytes)
    Q_PROPERTY(qlonglong ProjectedSeconds READ projectedSeconds)
    Q_PROPERTY(qulonglong ProjectedBytes READ projectedBytes)
    Q_PROPERTY(qulonglong ReceivedBytes READ receivedBytes)
    Q_PROPERTY(qulonglong SentBytes READ sentBytes)
    Q_PROPERTY(QString HistoryFile READ historyFile)
    Q_PROPERTY(QList<QVariantMap> Plans READ plans)

public:
    // Registers the object on `bus`, which holds the name already; a bus that is not connected
    // leaves the service off. `windows` is none where the recorder runs alone; both outlive it.
    StatusService(recorder::Recorder& recorder, Windows* windows, QDBusConnection bus, QObject* parent = nullptr);
    ~StatusService() override;

    // What HandOver does: set by a recorder that runs alone, which ends when asked.
    void setHandOver(std::function<void()> handOver) { m_handOver = std::move(handOver); }

    // Takes the state again and tells what changed.
    void refresh();
    const status::StatusSnapshot& shown() const { return m_shown; }

    QString state() const { return m_shown.state; }
    QString statusText() const { return m_shown.statusText; }
    QString connectionName() const { return m_shown.connectionName; }
    QString connectionStart() const { return m_shown.connectionStart; }
    // As it is when read: it is never told.
    qlonglong elapsed() const;
    qlonglong totalSeconds() const { return m_shown.totalSeconds; }
    // The period's and the projection's seconds grow with the running connection's between the
    // notices: read as they are.
    qlonglong periodSeconds() const { return take().periodSeconds; }
    qulonglong periodBytes() const { return m_shown.periodBytes; }
    qlonglong allowanceSeconds() const { return m_shown.allowanceSeconds; }
    qulonglong allowanceBytes() const { return m_shown.allowanceBytes; }
    qlonglong projectedSeconds() const { return take().projectedSeconds; }
    qulonglong projectedBytes() const { return m_shown.projectedBytes; }
    qulonglong receivedBytes() const { return m_shown.receivedBytes; }
    qulonglong sentBytes() const { return m_shown.sentBytes; }
    // The absolute path of the history this instance writes, as it was started; it never changes.
    QString historyFile() const { return m_historyFile; }
    // Each plan's period as it is when read, the running connection in it, as PeriodSeconds is.
    QList<QVariantMap> plans() const;

public Q_SLOTS:
    // Shows the window as a click on the tray icon does when it is hidden, and raises it.
    void Show();
    // What a click on the tray icon does: hides or shows the window.
    void Toggle();
    // Opens the history window, as the History command does; an error while it is greyed, and
    // where there is no window.
    void ShowHistory();
    // Ends a recorder that runs alone, its running connection left to the caller through the
    // journal; an error where there are windows.
    void HandOver();
    // The caller shows the running connection's bytes: the line's counters are read for it until
    // it calls UnwatchCounters or leaves the bus.
    void WatchCounters();
    void UnwatchCounters();

Q_SIGNALS:
    void ConnectionStarted(const QString& name, const QString& start);
    // What the new history line says, the times in ISO 8601.
    void ConnectionEnded(const QString& name, const QString& start, const QString& end, qlonglong seconds,
                         qulonglong received, qulonglong sent);

private:
    status::StatusSnapshot take() const;
    // One refresh once the event that changed things is over: a connection's end changes the
    // accounting first and the status text after it, and is told as one change.
    void refreshSoon();
    void started(const QString& name, platform::TDateTime start);
    void ended(const connection::ConnectionRecord& record);

    // Without windows, a call that asks for one gets an error.
    void noWindow();

    recorder::Recorder& m_recorder;
    Windows* m_windows;
    std::function<void()> m_handOver;
    QDBusConnection m_bus;
    bool m_registered = false;
    bool m_refreshPending = false;
    void unwatchCounters(const QString& client);

    status::StatusSnapshot m_shown;
    QString m_historyFile;
    // The running connection's start as ISO text, made once.
    mutable platform::TDateTime m_isoStartOf = 0;
    mutable QString m_isoStart;
    // The clients that show the counters, by their unique names, followed until they leave.
    QSet<QString> m_counterClients;
    QDBusServiceWatcher m_clientWatcher;
};

} // namespace bus
