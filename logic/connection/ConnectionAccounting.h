// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The timing of one connection at a time and the running total: the start on both clocks, the
// end with the line it writes and the seconds it adds, and the total's loads and saves. A step
// that fails (a full disk, a hive that cannot be written) must not cost the connection: its error
// goes to the error sink and the remaining steps run.

#include "logic/connection/ConnectionJournal.h"
#include "logic/connection/TotalStore.h"
#include "logic/history/HistoryStore.h"
#include "logic/usage/UsageStore.h"
#include "logic/usage/Volume.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>

namespace connection {

// A finished connection as it was written down.
struct ConnectionRecord {
    QString name;
    platform::TDateTime start = 0;
    platform::TDateTime end = 0;
    std::int64_t seconds = 0; // what it added to the total
    QString line;             // its history line
    // What it carried, when the line counted it; written beside its history line.
    std::optional<usage::Volume> volume;
};

class ConnectionAccounting : public QObject {
    Q_OBJECT
public:
    using ErrorSink = std::function<void(const QString& message)>;

    // The clocks are its owner's and outlive it.
    ConnectionAccounting(history::HistoryStore& history, TotalStore& total, const platform::Clocks& clocks,
                         QObject* parent = nullptr);

    // Where the errors of a step go; by default nowhere but standard error.
    void setErrorSink(ErrorSink sink) { m_errorSink = std::move(sink); }

    // The journal a crash leaves behind (none by default). The heartbeat, at most 60 s apart, is
    // what a kill can lose.
    void setJournal(ConnectionJournal* journal) { m_journal = journal; }
    void setHeartbeatInterval(int msecs) { m_heartbeat.setInterval(msecs); }
    // What the running connection has carried so far, asked at each heartbeat for the journal;
    // none where the line does not count it.
    using VolumeSource = std::function<std::optional<usage::Volume>()>;
    void setVolumeSource(VolumeSource source) { m_volumeSource = std::move(source); }
    // The mark of the running connection's link, asked at its start and at each heartbeat for the
    // journal, so that a next run can tell whether it goes on; none where the kernel does not tell.
    using LinkSource = std::function<std::optional<platform::links::LinkMark>()>;
    void setLinkSource(LinkSource source) { m_linkSource = std::move(source); }
    int heartbeatInterval() const { return m_heartbeat.interval(); }

    // Off, nothing is timed (the settings file's "AllRas").
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // A connection starts now, or at `from` when it goes on from an earlier run: notes the moment,
    // reloads the total and the history lines. False when timing is off.
    bool start(const QString& name, std::optional<platform::ClockReading> from = std::nullopt);
    // The running connection ends now: adds its seconds to the total, saves the total, appends its
    // line and saves the history, and, with the volume it carried, the usage line beside it once
    // the history is saved. Empty when none was timed.
    std::optional<ConnectionRecord> end(std::optional<usage::Volume> volume = std::nullopt);

    // At the program's end with the link still up: the journal says so, so that the next run may
    // time the same link on from `record`'s end. Nothing when no journal is kept.
    void park(const ConnectionRecord& record, const platform::links::LinkMark& link);
    // The running connection goes to the next program, unrecorded: its journal stays, marked so,
    // and nothing is timed here any more. False when none was timed.
    bool handOver();

    // The running connection goes on under another name (the network manager claimed its link):
    // its line will carry `name`, and its journal says it at once. False when none is timed or it
    // has that name already.
    bool rename(const QString& name);

    bool running() const { return m_start != 0; }
    // 0 while none is timed.
    platform::TDateTime connectStart() const { return m_start; }
    const QString& connectionName() const { return m_name; }
    // The running connection's length so far, on the boot clock; 0 while none is timed.
    std::int64_t elapsedSeconds() const;

    std::int32_t totalSeconds() const { return m_total; }
    // In memory only.
    void setTotalSeconds(std::int32_t total);
    // The hive's total, or the one that could not be saved yet.
    std::int32_t loadTotal();
    // Raises the store's error; the total is then kept for the next save and the rescue file.
    void saveTotal(std::int32_t total);
    // Set by hand (the settings dialog): in memory and in the hive.
    void resetTotal(std::int32_t total);
    std::optional<std::int32_t> unsavedTotal() const { return m_unsavedTotal; }

    // The Clear command: no history lines and no usage lines, in memory and on disk. Raises the
    // stores' errors; the usage is left as it is when the history could not be cleared.
    void clearHistory();
    // The volumes beside the history (Monitor.usage); read when they are asked for.
    usage::UsageStore& usage() { return m_usage; }

    // At the end of the program: the last tries for what failed saves left, then the rescue file.
    // Returns what went wrong, one sentence each, for the user; empty when all is saved.
    QStringList saveWhatIsLeft();

Q_SIGNALS:
    void connectionStarted(const QString& name, platform::TDateTime start);
    void connectionEnded(const connection::ConnectionRecord& record);
    void totalChanged(std::int32_t total);

private:
    // False when the step failed (its error went to the sink).
    template <typename F> bool step(F&& f);
    void report(const QString& text);
    void writeJournal();
    // The save of a connection's end; a line a full history cannot take goes to the rescue file.
    void saveOrRescue();

    history::HistoryStore& m_history;
    TotalStore& m_totalStore;
    usage::UsageStore m_usage;
    const platform::Clocks& m_clocks;
    ErrorSink m_errorSink;
    VolumeSource m_volumeSource;
    LinkSource m_linkSource;
    bool m_enabled = true;
    platform::TDateTime m_start = 0;
    std::int64_t m_startBootMsecs = 0;
    QString m_name;
    std::int32_t m_total = 0;
    std::optional<std::int32_t> m_unsavedTotal;
    ConnectionJournal* m_journal = nullptr;
    JournalEntry m_entry;
    QTimer m_heartbeat;
    // A journal that cannot be written is said once a connection, not at every heartbeat.
    bool m_journalErrorSaid = false;
};

} // namespace connection

Q_DECLARE_METATYPE(connection::ConnectionRecord)
