// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/UsageFile.h"

#include "logic/ByteScan.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegularFile.h"

#include <QFileInfo>
#include <QHash>

#include <charconv>

namespace usage {

// Keeps the bytes received and sent for lines of the history in a file of their own. The file's
// bytes become a UsageList, whose entries point into them and are paired with history lines by the
// text of start and end, each entry at most once. Lines that cannot be read are never paired but
// are written back unchanged, while readable ones without a history line are left out of the new
// file. Entries can also be added in memory, and a second file in the settings directory takes a
// list's lines by appending.
const QString UsageFileName = QStringLiteral("Monitor.usage");

namespace {

const QString NoWorkingDirectory = QStringLiteral("The working directory no longer exists.");
// As for the history: far more than a lifetime of connections.
constexpr qint64 MaxUsageBytes = qint64(1) << 30;
constexpr qsizetype ListedBrokenLines = 5;

// The last two blanks in a row before `end`; -1 when there are none.
qsizetype lastTwoBlanks(QByteArrayView line, qsizetype end) {
    // Starts at end - 2 so that i + 1 stays before the end. Going backwards, a run of three blanks
    // yields its last two.
    for (qsizetype i = end - 2; i >= 0; --i) {
        if (line[i] == ' ' && line[i + 1] == ' ')
            return i;
    }
    return -1;
}

std::optional<std::uint64_t> byteCount(QByteArrayView text) {
    if (text.isEmpty())
        return std::nullopt;
    // Checked first so that signs, blanks and letters are refused whatever the number parser
    // accepts.
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A count above 18446744073709551615 is all digits but does not fit, and is refused here.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The key is a view into the line that was parsed and is good only as long as those bytes are.
struct ParsedLine {
    QByteArrayView key;
    Volume volume;
    QString problem; // empty when the line was read
};

ParsedLine parseLine(QByteArrayView line) {
    ParsedLine parsed;
    // Read from the end: in "S  E  10  20" the pairs of blanks found are at 8 and 4, which gives
    // 20, then 10, and leaves "S  E" as the key.
    const qsizetype beforeSent = lastTwoBlanks(line, line.size());
    const qsizetype beforeReceived = beforeSent < 0 ? -1 : lastTwoBlanks(line, beforeSent);
    if (beforeReceived < 0) {
        parsed.problem = QStringLiteral("It does not end in the bytes received and sent");
        return parsed;
    }
    const QByteArrayView received = line.sliced(beforeReceived + 2, beforeSent - beforeReceived - 2);
    const QByteArrayView sent = line.sliced(beforeSent + 2);
    for (const QByteArrayView count : {received, sent}) {
        if (!byteCount(count)) {
            parsed.problem = QStringLiteral("\"%1\" is not a whole number of bytes").arg(QString::fromUtf8(count));
            return parsed;
        }
    }
    parsed.key = line.first(beforeReceived);
    // The start and end of a history line, and nothing else before the counts.
    if (lineKey(line) != parsed.key) {
        parsed.problem = QStringLiteral("It does not start with the start and end of a connection");
        return parsed;
    }
    // Both counts went through byteCount() in the loop above, so neither is empty here.
    parsed.volume = {*byteCount(received), *byteCount(sent)};
    return parsed;
}

} // namespace

QString usageFilePath() {
    const QString dir = platform::paths::currentDir();
    // Without this test a missing directory would give a path in the root. Callers take the empty
    // path as the sign that there is none.
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + UsageFileName;
}

bool usageFileExists() {
    const QString path = usageFilePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The text before the second pair of blanks, so a history line and its usage line give the same
// key whatever follows. Empty when the start or end is empty or a pair is missing. The result is a
// view into the line.
QByteArrayView lineKey(QByteArrayView line) {
    const qsizetype first = history::scan::findTwoBlanks(line.data(), 0, line.size());
    if (first <= 0)
        return {};
    const qsizetype second = history::scan::findTwoBlanks(line.data(), first + 2, line.size());
    if (second < 0 || second == first + 2)
        return {};
    return line.first(second);
}

QByteArray usageLineText(QByteArrayView key, const Volume& volume) {
    QByteArray text;
    // Two pairs of blanks and two numbers of at most 20 digits take 44 bytes, so the text is built
    // without regrowing.
    text.reserve(key.size() + 48);
    text.append(key);
    text.append("  ");
    text.append(QByteArray::number(quint64(volume.received)));
    text.append("  ");
    text.append(QByteArray::number(quint64(volume.sent)));
    return text;
}

// The list takes over the bytes and its entries hold only positions and sizes in them, so a large
// file is not copied line by line.
UsageList UsageList::fromFileBytes(QByteArray data) {
    UsageList list;
    list.m_read = std::move(data);
    const char* base = list.m_read.constData();
    const qsizetype n = list.m_read.size();
    list.m_entries.reserve(std::size_t(n / 48));
    qsizetype start = 0;
    qsizetype number = 0;
    while (start < n) {
        qsizetype end = history::scan::findLineBreakOrNul(base, start, n);
        bool nul = false;
        // A NUL does not end a line. The scan goes on to the real line break, so the whole line
        // becomes one broken entry and is written back complete.
        while (end < n && base[end] == '\0') {
            nul = true;
            end = history::scan::findLineBreakOrNul(base, end + 1, n);
        }
        // Empty lines are counted but make no entry, so the numbers in the message agree with the
        // file.
        ++number;
        const QByteArrayView line(base + start, end - start);
        if (!line.isEmpty()) {
            ParsedLine parsed;
            if (nul)
                parsed.problem = QStringLiteral("It holds a NUL byte");
            else
                parsed = parseLine(line);
            if (parsed.problem.isEmpty()) {
                // A line that was read is kept as its key alone, the counts being in the volume; a
                // broken one is kept whole.
                list.m_entries.push_back({start, parsed.key.size(), parsed.volume, false});
            } else {
                list.m_entries.push_back({start, line.size(), {}, true});
                list.m_broken.append({number, parsed.problem});
            }
        }
        // CR LF is one break, so "a\r\nb" goes on at 3, not at an empty line at 2. At the end of
        // the bytes start passes n and the loop ends.
        start = end + (end + 1 < n && base[end] == '\r' && base[end + 1] == '\n' ? 2 : 1);
    }
    return list;
}

void UsageList::appendEntry(QByteArrayView bytes, const Volume& volume, bool broken) {
    // Positions run on from the bytes read into those added: after 100 read and 20 added, the next
    // entry starts at 120. It must be taken before the bytes are appended.
    m_entries.push_back({m_read.size() + m_added.size(), bytes.size(), volume, broken});
    m_added.append(bytes);
}

void UsageList::append(const QString& historyLine, const Volume& volume) {
    const QByteArray bytes = historyLine.toUtf8();
    // The key views the local bytes, which appendEntry() copies before they go. A line without
    // start and end adds nothing.
    const QByteArrayView key = lineKey(bytes);
    if (!key.isEmpty())
        appendEntry(key, volume, false);
}

// Broken entries come along as text, but their numbers and reasons do not, as those belong to the
// other list's file.
void UsageList::append(const UsageList& other) {
    for (const Entry& entry : other.m_entries)
        appendEntry(other.bytesOf(entry), entry.volume, entry.broken);
}

void UsageList::clear() {
    *this = UsageList();
}

// The result holds, by history line, the index of its entry plus one, or 0 for none; it is empty
// when the list has no entries. taken, if given, tells which entries were used.
std::vector<std::uint32_t> UsageList::matchEntries(const history::HistoryLineList& history,
                                                   std::vector<bool>* taken) const {
    const std::size_t n = m_entries.size();
    std::vector<bool> used(n, false);
    std::vector<std::uint32_t> entryOf;
    if (n == 0) {
        if (taken)
            *taken = std::move(used);
        return entryOf;
    }
    entryOf.assign(std::size_t(history.size()), 0);
    // Both files grow in the same order, so the next free line is nearly always the one; only a
    // line out of place makes the table of all the keys.
    std::size_t cursor = 0;
    QHash<QByteArrayView, std::size_t> first;
    std::vector<std::size_t> next;
    constexpr std::size_t None = std::size_t(-1);
    const auto take = [&](std::size_t i, std::size_t entry) {
        used[entry] = true;
        entryOf[i] = std::uint32_t(entry + 1);
    };
    history.forEachLine([&](qsizetype line, QByteArrayView bytes) {
        const QByteArrayView key = lineKey(bytes);
        if (key.isEmpty())
            return;
        const auto i = std::size_t(line);
        // Entries taken out of order through the table may lie ahead, so used ones are passed over
        // as well as broken ones.
        while (cursor < n && (m_entries[cursor].broken || used[cursor]))
            ++cursor;
        if (cursor < n && bytesOf(m_entries[cursor]) == key) {
            take(i, cursor++);
            return;
        }
        // There is at least one entry here, so once filled next is never empty and the table is
        // built at most once a call.
        if (next.empty()) {
            next.assign(n, None);
            first.reserve(qsizetype(n));
            // Runs backwards so that first gives the earliest entry of a key and next the later
            // ones. If 2 and 5 share a key, 5 goes in first, then 2 with next[2] = 5, and equal
            // lines are used in file order.
            for (std::size_t e = n; e-- > 0;) {
                if (m_entries[e].broken)
                    continue;
                const QByteArrayView entryKey = bytesOf(m_entries[e]);
                const auto found = first.constFind(entryKey);
                next[e] = found == first.constEnd() ? None : *found;
                first.insert(entryKey, e);
            }
        }
        const auto found = first.constFind(key);
        for (std::size_t e = found == first.constEnd() ? None : *found; e != None; e = next[e]) {
            if (!used[e]) {
                take(i, e);
                // The lines that follow are likely to continue from this entry. Those jumped over
                // can still be found through the table.
                if (e >= cursor)
                    cursor = e + 1;
                return;
            }
        }
    });
    if (taken)
        *taken = std::move(used);
    return entryOf;
}

LineVolumes UsageList::match(const history::HistoryLineList& history) const {
    LineVolumes volumes;
    if (m_entries.empty())
        return volumes;
    volumes.m_slot = matchEntries(history, nullptr);
    // Turns entry numbers into places among the matched volumes only: slots 0, 7, 0, 3 become 0,
    // 1, 0, 2 with two volumes stored.
    for (std::uint32_t& slot : volumes.m_slot) {
        if (slot == 0)
            continue;
        volumes.m_volumes.push_back(m_entries[slot - 1].volume);
        slot = std::uint32_t(volumes.m_volumes.size());
    }
    // No match at all gives the same empty result as a list without entries.
    if (volumes.m_volumes.empty())
        volumes.m_slot.clear();
    return volumes;
}

QByteArray UsageList::toFileBytes(const history::HistoryLineList& history) const {
    std::vector<bool> taken;
    // Only the marks are needed: the lines are written in the order of the entries, not of the
    // history.
    matchEntries(history, &taken);
    QByteArray bytes;
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        const Entry& entry = m_entries[e];
        if (entry.broken)
            bytes += bytesOf(entry);
        else if (taken[e])
            bytes += usageLineText(bytesOf(entry), entry.volume);
        else
            continue;
        bytes += "\r\n";
    }
    return bytes;
}

// Unlike toFileBytes(), gives every entry, matched or not.
QList<QByteArray> UsageList::lineTexts() const {
    QList<QByteArray> texts;
    texts.reserve(size());
    for (const Entry& entry : m_entries)
        texts.append(entry.broken ? bytesOf(entry).toByteArray() : usageLineText(bytesOf(entry), entry.volume));
    return texts;
}

QString brokenLinesMessage(const UsageList& list, const QString& fileName) {
    const QList<UsageList::BrokenLine>& broken = list.brokenLines();
    if (broken.isEmpty())
        return {};
    QStringList parts;
    for (qsizetype i = 0; i < broken.size() && i < ListedBrokenLines; ++i)
        parts << QStringLiteral("Line %1: %2.").arg(broken[i].number).arg(broken[i].reason);
    if (broken.size() > ListedBrokenLines)
        parts << QStringLiteral("And %1 more.").arg(broken.size() - ListedBrokenLines);
    // Both texts go in through one arg() call, so a %2 in the file name is not taken for a place
    // to fill.
    return QStringLiteral("Some lines of file \"%1\" cannot be read; they are kept in it as they are and count for "
                          "no connection. %2")
        .arg(fileName, parts.join(QLatin1Char(' ')));
}

UsageList readUsageFile() {
    const QString path = usageFilePath();
    if (path.isEmpty())
        throw platform::FileOpenError(UsageFileName, NoWorkingDirectory);
    platform::RegularFile file = platform::readRegularFile(path, MaxUsageBytes);
    switch (file.status) {
    case platform::RegularFile::Status::Missing:
        // A missing file is no error but an empty list; one that cannot be read throws, so it is
        // not mistaken for empty.
        return {};
    case platform::RegularFile::Status::Unreadable:
        throw platform::FileOpenError(path, file.problem);
    case platform::RegularFile::Status::Read:
        break;
    }
    return UsageList::fromFileBytes(std::move(file.data));
}

void writeUsageFile(const QByteArray& bytes) {
    const QString path = usageFilePath();
    if (path.isEmpty())
        throw platform::FileCreateError(UsageFileName, NoWorkingDirectory);
    platform::writeFileAtomically(path, bytes);
}

QString usageRescueFilePath() {
    return platform::paths::settingsFile(QStringLiteral("Monitor.usage.unsaved"));
}

void appendUsageRescueFile(const UsageList& lines) {
    const QString path = usageRescueFilePath();
    try {
        platform::paths::ensureSettingsDir();
    } catch (const platform::Error& error) {
        // Thrown anew so that the error names the file that could not be written.
        throw platform::FileCreateError(path, error.message());
    }
    // The lines are joined first and appended in one call.
    QByteArray text;
    for (const QByteArray& line : lines.lineTexts())
        text += line + "\r\n";
    platform::appendToFile(path, text);
}

} // namespace usage
