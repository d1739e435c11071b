// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history "Monitor.log" as the program holds it: its lines, whether the file could be read,
// the lines not yet saved, and the saves. A file whose lines could not be read is never replaced,
// and lines that could not be saved are kept for the next save and for the rescue file at exit.

#include "logic/history/FileIdentity.h"
#include "logic/history/HistoryLines.h"
#include "logic/history/HistoryTree.h"
#include "platform/DateTime.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace history {

class HistoryStore : public QObject {
    Q_OBJECT
public:
    explicit HistoryStore(QObject* parent = nullptr);

    // The path of the file; empty when the working directory is gone.
    QString path() const;
    bool fileExists() const;

    // Brings the store up to the file without reading its lines: unless the file is exactly as
    // this store last noted, read or saved it, it is checked as a read would check it and its first
    // line is read. The unsaved lines stay at the end. False when there is no file: the lines are
    // then left as they are. Raises platform::FileOpenError naming the file.
    bool load();
    // The file's first line (the start's hint); none when there is none or it cannot be read.
    std::optional<QString> firstLine();
    // The file's lines with the unsaved ones after them. Read (mapped, not copied) when they are
    // first asked for, and held only until the event loop runs again: what one event does reads
    // them once, and nothing of them stays between events. A file that cannot be read then gives
    // the unsaved lines alone, and is not replaced.
    const history::HistoryLineList& lines() const;
    // In memory only, and kept until the next load that finds a file.
    void setLines(history::HistoryLineList lines);
    // A finished connection's line: in memory at once, on disk with the next save.
    void append(const QString& line);

    // Writes the lines whole; refuses (platform::FileCreateError) while the file could not be read.
    void save();
    // The save of a connection's end: the new lines go at the file's end, after whatever it holds
    // (what others added stays), with none of its lines read. A file that cannot take them so
    // (it could not be read before, does not end with a line end, would pass the ceiling, is
    // missing) is saved whole, its lines read first so that they go before the new ones.
    void saveOnceRead();
    // The Clear command: no lines, in memory and on disk.
    void clear();

    // What could not be written yet.
    const QStringList& unsavedLines() const { return m_unsaved; }
    // Called once the unsaved lines are kept elsewhere (the rescue file).
    void forgetUnsaved() { m_unsaved.clear(); }
    // Why the file could not be read at its last load; empty once it was read or was missing.
    const QString& unreadReason() const { return m_unread; }
    // Whether the file on disk is the one whose lines are held (with the unsaved ones after them).
    bool fileUnchanged() const;

    // The month and day tree of the lines.
    history::HistoryTree tree(const platform::FormatSettings& settings, int currentYear);
    // The error of the tree of the current lines; empty when every line reads. Kept from the last
    // tree through the program's own appends, so that asking again costs nothing; the lines are
    // read for it only when someone else changed the file since it was first noted (the lines the
    // program found at its start are checked when they are shown).
    QString lineError(const platform::FormatSettings& settings, int currentYear);

private:
    // Whose the held lines are: none held (the file's, read on demand), the file's as read, or
    // set by hand (kept until a load finds a file).
    enum class Held { None, File, Set };

    void noteFile();
    // Someone else changed the file since it was noted: the held lines and the error are stale.
    void changedByOthers();
    void dropLines() const;
    void scheduleRelease() const;
    void releaseLines();
    // The unsaved lines added at the file's end; false when the file is not in a state to take
    // them so (the whole save then decides).
    bool appendUnsaved();
    void linesChanged();

    mutable history::HistoryLineList m_lines;
    mutable Held m_held = Held::None;
    mutable bool m_releaseDue = false;
    QStringList m_unsaved;
    // The first line as the last load read it.
    std::optional<QString> m_first;
    bool m_firstKnown = false;
    // Whether a file was noted before: a later change is someone else's.
    bool m_noted = false;
    mutable QString m_unread;
    // The file as this store last noted, read or wrote it; empty when that is not known.
    mutable std::optional<FileIdentity> m_known;
    // The error of the last tree, and what it was built under; due when the lines changed under
    // the program since it was known.
    mutable std::optional<QString> m_error;
    mutable bool m_errorDue = false;
    platform::FormatSettings m_errorSettings;
    int m_errorYear = 0;
};

} // namespace history
