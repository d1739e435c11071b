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

    // Reads the file again, unless it is exactly as this store last read or saved it (nothing
    // else can have changed it then). The unsaved lines stay at the end. False when there is no
    // file: the lines are then left as they are. Raises platform::FileOpenError naming the file.
    bool load();
    const history::HistoryLineList& lines() const { return m_lines; }
    // In memory only; the next load reads the file again.
    void setLines(history::HistoryLineList lines);
    // A finished connection's line: in memory at once, on disk with the next save.
    void append(const QString& line);

    // Writes the lines whole; refuses (platform::FileCreateError) while the file could not be read.
    void save();
    // The save of a connection's end: a file that could not be read before, or that someone
    // else changed since, is read first, so that its lines go before the new ones.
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
    // tree through the program's own appends, so that asking again costs nothing.
    QString lineError(const platform::FormatSettings& settings, int currentYear);

private:
    void noteFile();
    // The unsaved lines added at the file's end; false when the file is not in a state to take
    // them so (the whole save then decides).
    bool appendUnsaved();
    void linesChanged();

    history::HistoryLineList m_lines;
    QStringList m_unsaved;
    QString m_unread;
    // The file as this store last read or wrote it; empty when that is not known.
    std::optional<FileIdentity> m_known;
    // The error of the last tree, and what it was built under.
    std::optional<QString> m_error;
    platform::FormatSettings m_errorSettings;
    int m_errorYear = 0;
};

} // namespace history
