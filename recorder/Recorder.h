// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The recorder: everything that records, with no window and no display. It watches the line,
// times the connections on it (the accounting, the running total, the history and its usage
// beside it), keeps the journal a kill leaves and completes those an earlier run left, reads the
// running call's counters while someone wants them, and watches the allowance. It says what
// happens through its signals and its read-only state; the windows and the session bus are its
// views, and the one who tells the user what it says is the view that runs it.

#include "logic/allowance/AllowanceWatch.h"
#include "logic/allowance/BillingPeriod.h"
#include "logic/connection/ConnectionAccounting.h"
#include "logic/connection/ConnectionJournal.h"
#include "logic/connection/LineCalls.h"
#include "logic/connection/TotalStore.h"
#include "logic/history/HistoryLines.h"
#include "logic/history/HistoryStore.h"
#include "logic/usage/Volume.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/line/LinkMark.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

namespace allowance {
class AllowanceWatch;
struct AllowanceWarning;
} // namespace allowance
namespace connection {
class ConnectionJournal;
}
namespace platform {
class ProfileFile;
}

namespace recorder {

class Recorder : public QObject {
    Q_OBJECT
public:
    // What the recorder reads of the machine; the program's own or a test's doubles.
    struct Services {
        std::shared_ptr<platform::tapi::Telephony> telephony;
        std::shared_ptr<platform::ras::Ras> ras;
        std::shared_ptr<const platform::Clocks> clocks;
    };

    explicit Recorder(Services services, QObject* parent = nullptr);
    // Closes the line if it is still open; records nothing more.
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // The start, in this order: what a killed save left, what the journals of an earlier run left
    // (recorded and said), the history, the total and whether timing is on (the settings file's
    // "AllRas"). Returns what could not be read, for the user at once; the rest is read all the same.
    QStringList open(const platform::ProfileFile& settings);
    // Reads [Allowance] of `settingsFile` and watches it from now on.
    void startAllowance(const QString& settingsFile);
    // Shows an allowance warning to the user (its event, its figures); false when nobody was shown
    // it. A warning only counts as told once it was (allowance::AllowanceWatch::setTeller); without a
    // teller, once signalled.
    using AllowanceTeller = allowance::AllowanceWatch::Teller;
    void setAllowanceTeller(AllowanceTeller teller);
    // Opens line device 0 for watching; the status text says "Monitoring RAS" after it.
    void startLineWatcher();
    // The three above, for a recorder that runs alone.
    QStringList start(const platform::ProfileFile& settings);
    // The end: a connection still timed ends now, as if its link had ended (and with its link
    // still up, the journal says where the next run may go on from); the line closes; the saves
    // that failed are tried once more. Returns what still failed, for the user.
    QStringList stop();
    // The end when another program takes over: a connection still timed is left to it through
    // the journal, unrecorded; the line closes; the saves that failed are tried once more.
    QStringList handOver();
    void stopLineWatcher();

    // The accounting of the timed connection.
    void MConnect();
    // Ends the timed connection with what its call carried, as far as the line counted it.
    std::optional<connection::ConnectionRecord> MDisConnect(std::optional<usage::Volume> volume = std::nullopt);
    std::int32_t LoadTotaly() { return m_accounting->loadTotal(); }
    void SaveTotaly(std::int32_t total) { m_accounting->saveTotal(total); }
    // The names of the open line's connections, joined.
    QString GetConnections();

    // One message of the line.
    void LineCallback(const platform::tapi::LineMessage& message);
    // "Logging: " and the name of the program that made the call, as the call record tells it.
    QString loggingText(std::uint32_t call);

    // What the status text says: "Monitoring RAS", "Proceeding", "Logging: ..." (empty before the
    // line watcher starts).
    const QString& statusText() const { return m_statusText; }
    // Whether a connection is being logged, as the status text tells it.
    bool isLogging() const { return m_statusText.contains(QStringLiteral("Log")); }

    connection::ConnectionAccounting& accounting() { return *m_accounting; }
    const connection::ConnectionAccounting& accounting() const { return *m_accounting; }
    history::HistoryStore& history() { return *m_history; }
    const history::HistoryStore& history() const { return *m_history; }
    const connection::LineCalls& calls() const { return m_lineCalls; }
    const platform::Clocks& clocks() const { return *m_services.clocks; }
    // The allowance's watch, once startAllowance has made it.
    allowance::AllowanceWatch* allowanceWatch() const { return m_allowance.get(); }
    // The line's handles while it is open, 0 else.
    const platform::tapi::HLINEAPP& lineApp() const { return m_lineApp; }
    const platform::tapi::HLINE& lineHandle() const { return m_lineHandle; }

    // What the running call has carried so far, read from the line's counters every ten seconds
    // while a connection is timed and someone wants them (a data allowance, a view on the bus);
    // none before the first reading.
    std::optional<usage::Volume> liveVolume() const { return m_liveVolume; }
    void setCountersWanted(bool wanted);
    // The running connection for the allowance: its start, seconds and billed bytes so far.
    std::optional<allowance::RunningConnection> runningConnection() const;
    // The day the history begins, from its first line (all that is read of it); none when it is
    // empty, unread or its first field is not a date.
    std::optional<platform::TDateTime> historyBegins();
    // Why a line of the history, as reloaded, does not read; empty when all do, or when the file
    // is missing or unread (the accounting said that already).
    QString historyLineError();
    // The volumes of `lines` from Monitor.usage, read again when it changed.
    usage::LineVolumes historyVolumes(const history::HistoryLineList& lines);

Q_SIGNALS:
    void statusTextChanged(const QString& text);
    // After each call-state message of the line: the status text, and the connection, may have changed.
    void lineStateChanged();
    void connectionStarted(const QString& name, platform::TDateTime start);
    // The timed connection goes on under the name its line gives it now.
    void connectionRenamed(const QString& name);
    void connectionEnded(const connection::ConnectionRecord& record);
    void totalChanged(std::int32_t total);
    // A new reading of the running call's counters.
    void liveVolumeChanged();
    // The allowance's period was computed afresh.
    void periodChanged();
    // A step that failed (a save, a journal, a usage file); the rest went on. A view tells it once
    // the event that caused it is over.
    void problem(const QString& text);
    // A connection an earlier run left was recorded now, one sentence.
    void connectionRecovered(const QString& text);
    // A share of the allowance newly reached, and a bad value of its section.
    void allowanceWarning(const allowance::AllowanceWarning& warning);
    void allowanceProblem(const QString& text);

private:
    void createAccounting();
    void callRenamed(platform::tapi::HCALL call);
    // The open line's connections by handle, as the dial-up connections list them, and their
    // names run together as a connection's name.
    using ConnectionEntries = std::vector<std::pair<std::uint32_t, QString>>;
    ConnectionEntries connectionEntries();
    static QString joinedNames(const ConnectionEntries& entries);
    void setStatusText(const QString& text);
    void recoverConnections();
    // Records the handed-over connections left that `taken` is not (their links changed).
    void recordHandedOverLeft(const std::optional<connection::Continuation>& taken);
    // The interface of a call of the open line; empty when the line does not tell.
    QString interfaceOf(platform::tapi::HCALL call);
    // The mark of a call's link, with the network manager's activation where the line tells it.
    std::optional<platform::links::LinkMark> linkMarkOf(platform::tapi::HCALL call);
    // A reading of the timed call with what its connection carried before this run saw it.
    std::optional<usage::Volume> withEarlierRun(std::optional<usage::Volume> volume) const;
    // What the call carried, as the line counts it now; none when it does not.
    std::optional<usage::Volume> callVolume(platform::tapi::HCALL call);
    // The same, asked of the kernel for this moment.
    std::optional<usage::Volume> callVolumeNow(platform::tapi::HCALL call);
    // The live counters' timer runs only while a connection is timed and they are wanted.
    void updateCounterTimer();
    void readLiveCounters();

    Services m_services;
    std::unique_ptr<history::HistoryStore> m_history;
    std::unique_ptr<connection::TotalStore> m_totalStore;
    std::unique_ptr<connection::ConnectionAccounting> m_accounting;
    std::unique_ptr<connection::ConnectionJournal> m_journal;
    std::unique_ptr<allowance::AllowanceWatch> m_allowance;
    // The connected calls of the line and the one being timed.
    connection::LineCalls m_lineCalls;
    platform::tapi::HLINEAPP m_lineApp = 0;
    platform::tapi::HLINE m_lineHandle = 0;
    QString m_statusText;
    // The connections whose names made the timed connection's name at its start.
    ConnectionEntries m_startEntries;
    // What earlier runs left running on links still up, for the first connection of this one.
    QList<connection::Continuation> m_continuations;
    std::optional<usage::Volume> m_liveVolume;
    // A connection an earlier run left going on: what it carried that this run's line does not
    // count (between the runs, and before a hand-over).
    std::optional<usage::Volume> m_earlierRun;
    AllowanceTeller m_allowanceTeller;
    bool m_countersWanted = false;
    QTimer* m_countersTimer = nullptr;
    QTimer* m_countersFollowUp = nullptr;
};

} // namespace recorder
