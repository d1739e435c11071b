// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The journal of the connection being timed, in the settings folder, one file per running
// program: while a connection is timed it holds its start on both clocks, its name and a recent
// heartbeat; while it ends, the line about to be written and the total found before it. A program
// that is killed, loses its display or goes down with the machine therefore leaves enough for the
// next start to record the connection up to its last heartbeat, or to complete whichever of the
// two saves of its end is missing, so the total and the history always agree.

#include "logic/Volume.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/storage/ProcessIdentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace logic {

class HistoryStore;
class TotalStore;

} // namespace logic

namespace usage {
class UsageStore;
}

namespace logic {

struct JournalEntry {
    enum class State { Timing, Ending };
    State state = State::Timing;
    platform::ProcessIdentity writer;
    platform::TDateTime start = 0; // kept to the millisecond
    std::int64_t startBootMsecs = 0;
    std::int64_t heartbeatBootMsecs = 0;
    // The boot both boot-clock readings are of (platform::bootId()); empty in a journal of an
    // earlier version, or where the system does not tell.
    QByteArray bootId;
    QString name;
    // What the connection had carried at the last heartbeat (at its end, once ending), where the
    // line counts it: what a recovered connection's usage line says.
    std::optional<usage::Volume> volume;
    // Ending only: the connection's line, what it adds, the total it was added to, and whether it
    // was recorded from a heartbeat after the program was gone (the user is told then).
    QString line;
    std::int64_t seconds = 0;
    std::int32_t totalFound = 0;
    bool afterCrash = false;
    bool operator==(const JournalEntry&) const = default;
};

QByteArray encodeJournal(const JournalEntry& entry);
// Empty, with the reason in `why`, for anything that is not a whole journal.
std::optional<JournalEntry> decodeJournal(const QByteArray& data, QString* why);

// This program's journal.
class ConnectionJournal {
public:
    // `folder` empty: the settings folder.
    explicit ConnectionJournal(QString folder = {});
    QString folder() const { return m_folder; }
    QString path() const;
    // Replaces the journal whole, synced to disk; raises platform::FileCreateError naming it.
    void write(const JournalEntry& entry);
    void remove();

    // "Connection.PID.journal"
    static QString fileName(std::int64_t pid);
    static bool isJournalName(const QString& name);

private:
    QString m_folder;
};

struct JournalRecovery {
    // For the user, one sentence each: the connections recorded after their program was gone.
    QStringList told;
    // Errors, one sentence each: a broken journal kept aside, a save that failed (its journal
    // stays for the next start).
    QStringList problems;
};

// Completes what the journals of programs that no longer run left: a connection being timed is
// recorded from its start to its last heartbeat; an ending one gets whichever save is missing; an
// unterminated last line left by a killed append is repaired. Journals of running programs are
// left alone; a broken one is renamed aside. Runs at start, before anything reads the history.
// A connection that carried a known volume gets its usage line in `usage` too.
// A journal is believed as far as it can be true on the clocks now: a connection being timed
// whose heartbeat lies past what the boot clock can have reached (past the present in this boot,
// past this boot's start in an earlier one) is recorded up to that point and said so; a start or
// end that cannot be (ahead of the present, a heartbeat before its start), and a journal another
// user owns, are kept aside and named, and nothing is recorded from them.
JournalRecovery recoverJournals(HistoryStore& history, TotalStore& total, usage::UsageStore* usage,
                                const QString& folder, const platform::Clocks& clocks);
// The same on the machine's clocks.
JournalRecovery recoverJournals(HistoryStore& history, TotalStore& total, usage::UsageStore* usage = nullptr,
                                const QString& folder = {});

} // namespace logic
