// SPDX-License-Identifier: GPL-3.0-or-later
#include "bus/StatusService.h"

#include "bus/StatusAdaptor.h"
#include "logic/allowance/AllowanceWatch.h"
#include "logic/connection/ConnectionAccounting.h"
#include "logic/history/HistoryFile.h"
#include "recorder/Recorder.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>

namespace bus {

namespace {

// Nothing may be thrown into the event loop or back to the bus.
template <typename F> void guarded(F&& handler) noexcept {
    // Used around the calls into the windows, the hand-over and the refresh. An exception ends up
    // as a line on stderr and the caller goes on, so a caller that needs the outcome has to keep
    // it in a variable of its own, as ShowHistory does.
    try {
        std::forward<F>(handler)();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "konnarit: the status service: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "konnarit: the status service: an unexpected error\n");
    }
}

// An absent count and a negative one both become 0. Without the clamp, -1 would turn into
// 18446744073709551615 in the unsigned type.
std::uint64_t bytesOf(std::optional<std::int64_t> value) {
    return std::uint64_t(std::max<std::int64_t>(0, value.value_or(0)));
}

// Flattens one plan and its period into plain values for the bus. Limits that are not set become
// 0, so a reader can't tell an absent limit from one of 0 by these fields.
status::PlanSnapshot planSnapshot(const allowance::AllowanceWatch::PlanNow& now) {
    const allowance::Plan& plan = now.plan;
    const allowance::PeriodStatus& period = now.status;
    status::PlanSnapshot snapshot;
    snapshot.name = plan.name;
    snapshot.periodStart = status::isoDateTime(allowance::fromLocalDateTime(period.period.start));
    snapshot.periodEnd = status::isoDateTime(allowance::fromLocalDateTime(period.period.end));
    snapshot.periodSeconds = period.usedSeconds;
    snapshot.periodBytes = bytesOf(period.usedBytes);
    snapshot.allowanceSeconds = plan.allowance.seconds.value_or(0);
    snapshot.allowanceBytes = bytesOf(plan.allowance.bytes);
    snapshot.projectedSeconds = period.projectedSeconds;
    snapshot.projectedBytes = bytesOf(period.projectedBytes);
    snapshot.overSeconds = period.time ? period.time->over : 0;
    snapshot.overBytes = period.data ? bytesOf(period.data->over) : 0;
    // The cost fields are filled only for a plan that has a price; priced tells a cost of 0 from
    // no cost at all. The budget is optional even then and stays 0 without one.
    if (period.cost) {
        snapshot.priced = true;
        snapshot.currency = period.cost->currency;
        snapshot.minorDigits = period.cost->minorDigits;
        snapshot.periodCost = period.cost->cost;
        snapshot.projectedCost = period.cost->projected;
        snapshot.overCost = period.cost->over;
        snapshot.budget = period.budget ? period.budget->allowed : 0;
    }
    // A warning level means something only against a limit of time, data or money. The list is
    // checked first because first() may not be called on an empty one.
    if ((period.time || period.data || period.budget) && !plan.allowance.warn.isEmpty())
        snapshot.firstWarn = plan.allowance.warn.first();
    return snapshot;
}

} // namespace

// Recorder signals lead to refreshSoon, directly or through started and ended, and that queues one
// comparison with the last snapshot. A null windows pointer is allowed: the window methods then
// answer with an error.
StatusService::StatusService(recorder::Recorder& recorder, Windows* windows, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_recorder(recorder), m_windows(windows), m_bus(bus), m_historyFile(history::historyFilePath()) {
    m_clientWatcher.setConnection(m_bus);
    m_clientWatcher.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    // A client that quits or crashes without calling UnwatchCounters is dropped here, so it can't
    // keep the counters being read.
    connect(&m_clientWatcher, &QDBusServiceWatcher::serviceUnregistered, this, &StatusService::unwatchCounters);
    connect(&m_recorder, &recorder::Recorder::lineStateChanged, this, &StatusService::refreshSoon);
    connect(&m_recorder, &recorder::Recorder::connectionStarted, this, &StatusService::started);
    connect(&m_recorder, &recorder::Recorder::connectionEnded, this, &StatusService::ended);
    connect(&m_recorder, &recorder::Recorder::connectionRenamed, this, &StatusService::refreshSoon);
    connect(&m_recorder, &recorder::Recorder::totalChanged, this, &StatusService::refreshSoon);
    // The counters are read every ten seconds at most: a new reading is told when it comes.
    connect(&m_recorder, &recorder::Recorder::liveVolumeChanged, this, &StatusService::refreshSoon);
    connect(&m_recorder, &recorder::Recorder::periodChanged, this, &StatusService::refreshSoon);
    // The starting point for the comparisons: the first refresh tells only what changed since now,
    // not every property.
    m_shown = take();
    // Plans is a list of dictionaries, a type the bus learns before it is introspected.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    // The interface is the adaptor's (StatusAdaptor.h says why).
    new StatusAdaptor(*this);
    // Comes after the adaptor is built, since ExportAdaptors puts only the adaptors on the bus. If
    // there is no connection or the path is taken, m_registered stays false and refresh sends
    // nothing.
    if (m_bus.isConnected())
        m_registered = m_bus.registerObject(status::StatusObjectPath, this, QDBusConnection::ExportAdaptors);
}

// Withdraws the counter request if clients were still watching, as the recorder is only referenced
// here and may live on.
StatusService::~StatusService() {
    if (m_registered) {
        if (!m_counterClients.isEmpty())
            m_recorder.setCountersWanted(false);
        m_bus.unregisterObject(status::StatusObjectPath);
    }
}

qlonglong StatusService::elapsed() const {
    const connection::ConnectionAccounting& accounting = m_recorder.accounting();
    return accounting.running() ? accounting.elapsedSeconds() : 0;
}

// Builds the state from the recorder at this moment. Fields that don't apply, such as the name
// without a running connection, keep the snapshot's defaults. Both refresh and plans use it.
status::StatusSnapshot StatusService::take() const {
    const connection::ConnectionAccounting& accounting = m_recorder.accounting();
    status::StatusSnapshot snapshot;
    snapshot.statusText = m_recorder.statusText();
    snapshot.state = status::stateOfStatusText(snapshot.statusText);
    if (accounting.running()) {
        snapshot.connectionName = accounting.connectionName();
        // Once a connection: the local offset is looked up in the time zone's rules.
        if (accounting.connectStart() != m_isoStartOf) {
            // The start time is the cache's key: a new connection has another start and so
            // replaces the text, while later snapshots of the same connection reuse it.
            m_isoStartOf = accounting.connectStart();
            m_isoStart = status::isoDateTime(m_isoStartOf);
        }
        snapshot.connectionStart = m_isoStart;
        // Elapsed is left out: it is read as it is and never told.
    }
    snapshot.totalSeconds = accounting.totalSeconds();
    if (const std::optional<usage::Volume> volume = m_recorder.liveVolume(); volume && accounting.running()) {
        snapshot.receivedBytes = volume->received;
        snapshot.sentBytes = volume->sent;
    }
    // The period as the allowance's watch has it, with no I/O; all 0 without an allowance.
    if (const allowance::AllowanceWatch* allowance = m_recorder.allowanceWatch()) {
        // The same running connection goes to plans and to status below, so both count it alike
        // within one snapshot.
        const std::optional<allowance::RunningConnection> running = m_recorder.runningConnection();
        for (const allowance::AllowanceWatch::PlanNow& plan : allowance->plans(running))
            snapshot.plans.append(planSnapshot(plan));
        // These single properties stand beside the Plans list and may be missing while the list is
        // filled, as status can return nothing.
        if (const std::optional<allowance::PeriodStatus> period = allowance->status(running)) {
            const auto bytes = &bytesOf;
            snapshot.periodSeconds = period->usedSeconds;
            snapshot.periodBytes = bytes(period->usedBytes);
            snapshot.allowanceSeconds = allowance->allowance().seconds.value_or(0);
            snapshot.allowanceBytes = bytes(allowance->allowance().bytes);
            snapshot.projectedSeconds = period->projectedSeconds;
            snapshot.projectedBytes = bytes(period->projectedBytes);
        }
    }
    return snapshot;
}

QList<QVariantMap> StatusService::plans() const {
    return status::plansValue(take().plans).value<QList<QVariantMap>>();
}

// The signal goes out at once and the property changes later from the event loop, so a client
// hears ConnectionStarted before the matching PropertiesChanged.
void StatusService::started(const QString& name, platform::TDateTime start) {
    Q_EMIT ConnectionStarted(name, status::isoDateTime(start));
    refreshSoon();
}

void StatusService::ended(const connection::ConnectionRecord& record) {
    // The bytes as Monitor.usage records them; 0 where the line did not count them.
    const usage::Volume volume = record.volume.value_or(usage::Volume{});
    Q_EMIT ConnectionEnded(record.name, status::isoDateTime(record.start), status::isoDateTime(record.end),
                           record.seconds, qulonglong(volume.received), qulonglong(volume.sent));
    refreshSoon();
}

// Gathers a burst of changes into one signal. If a connection's end also changes the total and the
// line's state before control returns to the event loop, three calls queue a single refresh, which
// sees the final values.
void StatusService::refreshSoon() {
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the refresh, so a change reported during it queues another, and an
            // exception can't leave the flag set and block later ones.
            m_refreshPending = false;
            guarded([this] { refresh(); });
        },
        Qt::QueuedConnection);
}

void StatusService::refresh() {
    const status::StatusSnapshot now = take();
    const QVariantMap changed = status::changedProperties(m_shown, now);
    // Kept up to date even when nothing is sent, so the next comparison is always with the latest
    // state.
    m_shown = now;
    if (m_registered && !changed.isEmpty()) {
        QDBusMessage signal =
            QDBusMessage::createSignal(status::StatusObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The arguments are the interface, the changed values and the names without values. The
        // last list is empty because each change carries its value.
        signal << status::StatusInterface << changed << QStringList();
        m_bus.send(signal);
    }
}

// Answers a bus caller with an error in place of the normal empty reply; a call from within the
// program just returns.
void StatusService::noWindow() {
    if (calledFromDBus())
        sendErrorReply(QStringLiteral("org.konnarit.Konnarit1.Error.NoWindow"),
                       QStringLiteral("This Konnarit records with no window (konnarit record)."));
}

void StatusService::Show() {
    if (!m_windows)
        return noWindow();
    guarded([this] { m_windows->show(); });
}

void StatusService::Toggle() {
    if (!m_windows)
        return noWindow();
    guarded([this] { m_windows->toggle(); });
}

void StatusService::ShowHistory() {
    if (!m_windows)
        return noWindow();
    // Stays false if showHistory throws, so the caller gets the NotNow error in that case too.
    // While a connection is timed, showHistory isn't even called.
    bool opens = false;
    guarded([&] { opens = !m_recorder.accounting().running() && m_windows->showHistory(); });
    if (!opens && calledFromDBus())
        sendErrorReply(QStringLiteral("org.konnarit.Konnarit1.Error.NotNow"),
                       QStringLiteral("The history opens only when no connection is timed and no other window of "
                                      "the program waits for an answer."));
}

// Without a handler set, the request is refused and nothing is queued.
void StatusService::HandOver() {
    if (!m_handOver) {
        if (calledFromDBus())
            sendErrorReply(QStringLiteral("org.konnarit.Konnarit1.Error.NoHandOver"),
                           QStringLiteral("This Konnarit shows its windows and keeps recording."));
        return;
    }
    // After the answer: the caller waits for this program to end.
    QTimer::singleShot(0, this, [this] { guarded([this] { m_handOver(); }); });
}

void StatusService::WatchCounters() {
    if (!calledFromDBus())
        return;
    // The caller's unique bus name identifies it, so a program that calls twice counts once and
    // needs only one UnwatchCounters.
    const QString client = message().service();
    if (client.isEmpty() || m_counterClients.contains(client))
        return;
    // Read before the insertion, which would make the set non-empty. Only the first client
    // switches the counters on.
    const bool first = m_counterClients.isEmpty();
    m_counterClients.insert(client);
    // Watching starts before the check below: a client that leaves in between is caught by one or
    // the other. In the reverse order it could slip through and stay in the set.
    m_clientWatcher.addWatchedService(client);
    // One that left before it was followed is never heard leaving.
    if (!m_bus.interface()->isServiceRegistered(client)) {
        // Undoes both the insertion and the watch, and returns before the counters are requested
        // for a client that has gone.
        unwatchCounters(client);
        return;
    }
    if (first)
        m_recorder.setCountersWanted(true);
}

void StatusService::UnwatchCounters() {
    if (calledFromDBus())
        unwatchCounters(message().service());
}

// Reached from the client's own call and from its leaving the bus. The second of the two finds
// nothing to remove and stops here, as does a client that never watched.
void StatusService::unwatchCounters(const QString& client) {
    if (!m_counterClients.remove(client))
        return;
    m_clientWatcher.removeWatchedService(client);
    // With two clients, the first to leave changes nothing for the recorder; the second empties
    // the set and ends the request.
    if (m_counterClients.isEmpty())
        m_recorder.setCountersWanted(false);
}

} // namespace bus
