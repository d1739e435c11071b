// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The usage lines of "Monitor.usage" in memory, kept with the history's care: read afresh with
// the history, saved after it (the lines whose history lines are gone are left out), never
// written over a file that could not be read, and the lines not saved yet kept for the next save
// and, at the end of the program, for the rescue file. A file that cannot be read, or lines of
// it that are broken, never stop the history: they are told once to the sink and passed over.

#include "logic/history/FileIdentity.h"
#include "logic/history/HistoryLines.h"
#include "logic/usage/UsageFile.h"

#include <QSet>
#include <QString>

#include <functional>
#include <future>
#include <optional>

namespace usage {

class UsageStore {
public:
    using ErrorSink = std::function<void(const QString&)>;
    explicit UsageStore(ErrorSink sink = {});

    // Reads the file, with the unsaved lines after its own.
    void load();
    // The same, unless the file is exactly as this store last read or wrote it.
    void refresh();

    // What reading the file gave; made apart from the store, so that it can be made aside.
    struct Read {
        UsageList lines;
        bool failed = false;
        QString error;  // the whole message, when it failed
        QString reason; // its reason alone
        std::optional<history::FileIdentity> before;
        bool changedMeanwhile = false;
    };
    // The refresh in two halves around other work: a file that changed is read and parsed on a
    // thread of its own meanwhile (a rebuild reads the history at the same time), and taken in by
    // finishRefresh on the store's thread, where its problems are told. Nothing starts when the
    // file is as last read.
    std::future<Read> startRefresh();
    void finishRefresh(std::future<Read> pending);
    const UsageList& lines() const { return m_lines; }
    // The volumes of the history's lines, by their places in `history`.
    LineVolumes volumesOf(const history::HistoryLineList& history) const { return m_lines.match(history); }

    // The volume of the connection whose history line is `historyLine`, kept until it is saved.
    void append(const QString& historyLine, const Volume& volume);
    // Writes the lines that belong to `history`, the history lines as they were just saved; a
    // file that could not be read is tried once more first, and one changed since it was read is
    // read again. Raises platform::FileCreateError;
    // the new lines are then kept for the next save. Writes nothing where there is no file and
    // nothing to put in it.
    void save(const history::HistoryLineList& history);
    // The save of a connection's end, once its history line is saved: the new lines go at the
    // file's end when it can take them so (nothing cleared or unread since, a file that ends with
    // a line end and stays under the ceiling), with no history line needed; otherwise as save(),
    // with the history's lines asked of `history` only then.
    void saveNew(const std::function<const history::HistoryLineList&()>& history);
    // The completion of a connection whose history line is on disk already: its usage line is
    // added to the lines the file holds now, all of them kept, unless the file has one for it.
    // The history is not asked, so that no line is left out for want of a history that was never
    // read. Raises platform::FileCreateError, and leaves the file as it is, when it cannot be read.
    void addToFile(const QString& historyLine, const Volume& volume);
    // The history was cleared: nothing is kept, and the next save empties the file.
    void clear();

    const UsageList& unsavedLines() const { return m_unsaved; }
    // Why the file could not be read last time; empty when it was.
    QString unreadReason() const { return m_unreadReason; }
    QString path() const;

    // At the end of the program: the lines no save could write are added to the rescue file.
    // Raises platform::FileCreateError when that fails too.
    void rescueUnsaved();

private:
    void tell(const QString& message);
    // Raises the error of a save over a file whose lines could not be read.
    void refuseUnread() const;
    bool fileUnchanged() const;
    static Read read(const QString& path);
    void adopt(Read read);
    bool appendUnsaved();

    ErrorSink m_sink;
    UsageList m_lines;
    UsageList m_unsaved;
    QString m_unreadReason;
    bool m_loaded = false;
    std::optional<history::FileIdentity> m_known; // as last read or written; none for no file
    bool m_cleared = false;                       // since the last load: the next save writes only what came since
    QSet<QString> m_told;                         // each problem is told once
};

} // namespace usage
