// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The journal of the connection being timed, in the settings folder, one file per running
// program: while a connection is timed it holds its start on both clocks, its name and a recent
// heartbeat; while it ends, the line about to be written and the total found before it. A program
// that is killed, loses its display or goes down with the machine therefore leaves enough for the
// next start to record the connection up to its last heartbeat, or to complete whichever of the
// two saves of its end is missing, so the total and the history always agree.

#include "logic/connection/TotalStore.h"
#include "logic/history/HistoryStore.h"
#include "logic/usage/UsageStore.h"
#include "logic/usage/Volume.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/line/LinkMark.h"
#include "platform/storage/ProcessIdentity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace connection {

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
    // The link it runs on, as the kernel marked it at the last heartbeat, where it tells.
    std::optional<platform::links::LinkMark> link;
    // Timing only. Handed over: its program left the running connection to the next one, which
    // goes on with it while its link stays up, and records it as a killed one's else. Parked: its
    // program ended while the link stayed up and recorded it up to `start`; nothing is left to
    // record, and the next run may time the same link on from there.
    bool handedOver = false;
    bool parked = false;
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
    // A parked entry goes beside the journals, in "Connection.PID.parked": no connection is in
    // progress, and only a next run that finds its link still up reads it.
    QString parkedPath() const;
    void writeParked(const JournalEntry& entry);

    // "Connection.PID.journal"
    static QString fileName(std::int64_t pid);
    static bool isJournalName(const QString& name);
    // "Connection.PID.parked"
    static bool isParkedName(const QString& name);

private:
    QString m_folder;
};

// A connection of an earlier run whose link is still up: the next connection of that link is
// timed from `from` (on both clocks) instead of from its report. What the link carried since its
// mark was taken is that connection's, and so is `unrecorded`, what it carried before the mark
// that no line holds (a handed-over connection's).
struct Continuation {
    platform::links::LinkMark link;
    QString name;
    platform::TDateTime from = 0;
    std::int64_t fromBootMsecs = 0;
    std::optional<usage::Volume> unrecorded;
    // A handed-over connection's journal, left where it was: the connection that goes on removes it
    // once its own journal is written; if none does, a recovery without the link records it to
    // its hand-over.
    QString journal;
};

struct JournalRecovery {
    // For the user, one sentence each: the connections recorded after their program was gone.
    QStringList told;
    // Errors, one sentence each: a broken journal kept aside, a save that failed (its journal
    // stays for the next start).
    QStringList problems;
    // The connections of earlier runs that may go on, by the links still up.
    QList<Continuation> continuations;
};

// Whether the link a journal marked is still the same and up now.
using LinkStillUp = std::function<bool(const platform::links::LinkMark& mark)>;

// Completes what the journals of programs that no longer run left: a connection being timed is
// recorded from its start to its last heartbeat; an ending one gets whichever save is missing; an
// unterminated last line left by a killed append is repaired. Journals of running programs are
// left alone; a broken one is renamed aside. Runs at start, before anything reads the history.
// A connection that carried a known volume gets its usage line in `usage` too. With `stillUp`, a
// journal whose link is still the same and up also gives a continuation: a killed program's from
// its last heartbeat (after its line), a parked one's from its exit, a handed-over one's from its
// start (with no line); without, or where the link is not, a handed-over one is recorded as a
// killed one is, unsaid, and a parked one goes.
// A journal is believed as far as it can be true on the clocks now: a connection being timed
// whose heartbeat lies past what the boot clock can have reached (past the present in this boot,
// past this boot's start in an earlier one) is recorded up to that point and said so; a start or
// end that cannot be (ahead of the present, a heartbeat before its start), and a journal another
// user owns, are kept aside and named, and nothing is recorded from them.
JournalRecovery recoverJournals(history::HistoryStore& history, TotalStore& total, usage::UsageStore* usage,
                                const QString& folder, const platform::Clocks& clocks, const LinkStillUp& stillUp = {});
// The same on the machine's clocks.
JournalRecovery recoverJournals(history::HistoryStore& history, TotalStore& total, usage::UsageStore* usage = nullptr,
                                const QString& folder = {}, const LinkStillUp& stillUp = {});

} // namespace connection
