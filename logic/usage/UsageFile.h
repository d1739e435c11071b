// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// "Monitor.usage", beside "Monitor.log": one line a connection, in the history's own style
// (CR LF, fields apart by two blanks): the start and end texts exactly as its history line has
// them, then the bytes received and the bytes sent as whole numbers. A usage line belongs to the
// history line with the same start and end; the history's own layout never changes for it.

#include "logic/history/HistoryLines.h"
#include "logic/usage/Volume.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace usage {

extern const QString UsageFileName; // "Monitor.usage"
// The most that is read, as for the history: 1 GiB.
constexpr qint64 MaxUsageFileBytes = qint64(1) << 30;

// In the working directory, as the history; empty when that no longer exists.
QString usageFilePath();
bool usageFileExists();

// What a usage line is matched by: a history line's bytes up to its second two-blank separator,
// its start and end texts; empty for a line that has no such.
QByteArrayView lineKey(QByteArrayView historyLine);

// The volume of each history line, by its place in the list it was matched with.
class LineVolumes {
public:
    std::optional<Volume> of(qsizetype line) const {
        if (line < 0 || std::size_t(line) >= m_slot.size() || m_slot[std::size_t(line)] == 0)
            return std::nullopt;
        return m_volumes.at(m_slot[std::size_t(line)] - 1);
    }
    bool isEmpty() const { return m_count == 0; }
    qsizetype count() const { return m_count; }

private:
    friend class UsageList;
    std::vector<std::uint32_t> m_slot; // by history line: 1 + the place of its usage line, 0 for none
    QList<Volume> m_volumes;           // the list's own, shared rather than copied
    qsizetype m_count = 0;
};

class UsageList {
public:
    // A line that could not be read: its number in the file (from 1) and why.
    struct BrokenLine {
        qsizetype number;
        QString reason;
    };

    UsageList() = default;

    // Lines end as the history's do; empty lines are passed over. A broken line is kept as it
    // was read, to be written back for the user to mend, and counts for nothing.
    static UsageList fromFileBytes(QByteArray data);
    // The lines kept by a save: each whose history line is in `history` (lines of the same start
    // and end are paired in order, from the newest), and every broken line, as read; CR LF after
    // each.
    QByteArray toFileBytes(const history::HistoryLineList& history) const;

    // One line for the connection of `historyLine`; nothing for a line without start and end.
    void append(const QString& historyLine, const Volume& volume);
    void append(const UsageList& other);
    void clear();

    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const QList<BrokenLine>& brokenLines() const { return m_broken; }
    // The lines as they would be written, each without its line end, for the rescue file.
    QList<QByteArray> lineTexts() const;

    LineVolumes match(const history::HistoryLineList& history) const;

private:
    // Small, as there may be millions: a file of more than 1 GiB is never read.
    struct Entry {
        static constexpr std::uint32_t Broken = 0x80000000u;
        std::uint32_t start; // of the key (a broken line: the whole line), in m_read or past it in m_added
        std::uint32_t sizeAndFlag;
        bool broken() const { return (sizeAndFlag & Broken) != 0; }
        qsizetype size() const { return qsizetype(sizeAndFlag & ~Broken); }
    };
    QByteArrayView bytesOf(const Entry& entry) const {
        const auto start = qsizetype(entry.start);
        if (start < m_read.size())
            return {m_read.constData() + start, entry.size()};
        return {m_added.constData() + (start - m_read.size()), entry.size()};
    }
    void appendEntry(QByteArrayView bytes, const Volume& volume, bool broken);
    // Which entry each history line has (none asked for when `taken` is), and which entries
    // were taken.
    std::vector<std::uint32_t> matchEntries(const history::HistoryLineList& history, std::vector<bool>* taken) const;

    QByteArray m_read;  // the file as read
    QByteArray m_added; // keys appended since, apart so that an append never copies the file
    std::vector<Entry> m_entries;
    QList<Volume> m_volumes; // by entry; none counted for a broken line
    QList<BrokenLine> m_broken;
};

// One usage line's text: start and end, bytes received, bytes sent, two blanks between them.
QByteArray usageLineText(QByteArrayView key, const Volume& volume);

// The broken lines of `list` as one message naming the file and each line; empty for none.
QString brokenLinesMessage(const UsageList& list, const QString& fileName);

// Raises platform::FileOpenError naming the file and the reason; a missing file is no lines.
UsageList readUsageFile();
// The same for the file at `path` (usageFilePath(), found beforehand).
UsageList readUsageFileAt(const QString& path);
// Replaces the file whole (atomically); raises platform::FileCreateError naming the file and the reason.
void writeUsageFile(const QByteArray& bytes);

// What could not be saved by the end of the program, added to "Monitor.usage.unsaved" in the
// settings folder beside the history's own rescue file, for the user to merge by hand.
QString usageRescueFilePath();
void appendUsageRescueFile(const UsageList& lines);

} // namespace usage
