// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/usage/UsageFile.h"

#include "logic/history/ByteScan.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegularFile.h"

#include <QFileInfo>
#include <QHash>

#include <cstring>

namespace usage {

// Reads, keeps and writes the bytes each connection received and sent, one text line per
// connection under the start and end its history line has. Parsing leaves entries that point into
// the kept file bytes, with a list of volumes in step with them. matchEntries pairs the entries
// with history lines; match uses it to give lines their volumes, toFileBytes to drop entries whose
// line is gone. Lines that cannot be parsed are kept as they are, match nothing and are listed for
// a message. Lines can also be appended to a separate rescue file.
const QString UsageFileName = QStringLiteral("Monitor.usage");

namespace {

const QString NoWorkingDirectory = QStringLiteral("The working directory no longer exists.");

// The message spells out this many lines and counts the rest: 8 broken lines give five reasons and
// "And 3 more."
constexpr qsizetype ListedBrokenLines = 5;

// A count of bytes: digits only, within 64 bits. Nineteen digits always fit; only a twentieth
// can overflow.
std::optional<std::uint64_t> byteCount(QByteArrayView text) {
    const qsizetype size = text.size();
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros count towards
    // the length too.
    if (size == 0 || size > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    const qsizetype safe = size < 20 ? size : 19;
    for (qsizetype i = 0; i < safe; ++i) {
        // A character below '0' wraps to a huge unsigned value, so the one comparison refuses
        // those on either side of the digits.
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[i]) - '0');
        if (digit > 9)
            return std::nullopt;
        value = value * 10 + digit;
    }
    if (safe < size) {
        const auto digit = static_cast<unsigned>(static_cast<unsigned char>(text[19]) - '0');
        // The builtins return true on overflow. After nineteen digits 1844674407370955161, a last
        // digit 5 just fits and a 6 overflows in the addition.
        if (digit > 9 || __builtin_mul_overflow(value, 10u, &value) || __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    return value;
}

enum class Problem { None, NoCounts, TooManyFields, NotACount, Nul };

// The key and notACount are views into the parsed line and last only as long as its buffer. The
// key is set only when the whole line is good.
struct ParsedLine {
    QByteArrayView key;
    Volume volume;
    Problem problem = Problem::None;
    QByteArrayView notACount;
};

// The reasons have no full stop; brokenLinesMessage adds it.
QString reasonOf(const ParsedLine& parsed) {
    switch (parsed.problem) {
    case Problem::None:
        break;
    case Problem::NoCounts:
        return QStringLiteral("It does not end in the bytes received and sent");
    case Problem::TooManyFields:
        return QStringLiteral("It has more fields than a start, an end and the bytes received and sent");
    case Problem::NotACount:
        return QStringLiteral("\"%1\" is not a whole number of bytes").arg(QString::fromUtf8(parsed.notACount));
    case Problem::Nul:
        return QStringLiteral("It holds a NUL byte");
    }
    return {};
}

// Read forwards, as a history line is: the start and end up to the second two-blank separator,
// then the two counts and nothing else. A million lines are read at every rebuild of the tree.
ParsedLine parseLine(QByteArrayView line) {
    ParsedLine parsed;
    const QByteArrayView key = lineKey(line);
    // A key is returned only where a separator follows it, so skipping two more bytes stays within
    // the line. Without a key the counts are empty and the line ends up as NoCounts.
    const QByteArrayView counts = key.isEmpty() ? QByteArrayView() : line.sliced(key.size() + 2);
    const qsizetype between = history::scan::findTwoBlanks(counts.data(), 0, counts.size());
    if (between < 0) {
        parsed.problem = Problem::NoCounts;
        return parsed;
    }
    // With "1200  340" left after the key, between is 4, received is "1200" and sent is "340".
    const QByteArrayView received = counts.first(between);
    const QByteArrayView sent = counts.sliced(between + 2);
    if (history::scan::findTwoBlanks(sent.data(), 0, sent.size()) >= 0) {
        parsed.problem = Problem::TooManyFields;
        return parsed;
    }
    const std::optional<std::uint64_t> receivedCount = byteCount(received);
    // The second count is read only if the first is good, so the reason names the first field that
    // fails.
    const std::optional<std::uint64_t> sentCount = receivedCount ? byteCount(sent) : std::nullopt;
    if (!sentCount) {
        parsed.problem = Problem::NotACount;
        parsed.notACount = receivedCount ? sent : received;
        return parsed;
    }
    parsed.key = key;
    parsed.volume = {*receivedCount, *sentCount};
    return parsed;
}

} // namespace

// Empty when there is no working directory; the callers test for that before using the path.
QString usageFilePath() {
    const QString dir = platform::paths::currentDir();
    return dir.isEmpty() ? QString() : dir + QLatin1Char('/') + UsageFileName;
}

bool usageFileExists() {
    const QString path = usageFilePath();
    return !path.isEmpty() && QFileInfo::exists(path);
}

// The start, the separator and the end, as a view into the line. History lines and usage lines
// both go through here, which makes their keys comparable byte for byte.
QByteArrayView lineKey(QByteArrayView line) {
    const qsizetype first = history::scan::findTwoBlanks(line.data(), 0, line.size());
    // Refuses a line without a separator as well as one whose start is empty.
    if (first <= 0)
        return {};
    const qsizetype second = history::scan::findTwoBlanks(line.data(), first + 2, line.size());
    // A separator directly after the first one means an empty end.
    if (second < 0 || second == first + 2)
        return {};
    return line.first(second);
}

QByteArray usageLineText(QByteArrayView key, const Volume& volume) {
    QByteArray text;
    // The added room holds two separators and two counts of 20 digits, 44 bytes at most.
    text.reserve(key.size() + 48);
    text.append(key);
    text.append("  ");
    text.append(QByteArray::number(quint64(volume.received)));
    text.append("  ");
    text.append(QByteArray::number(quint64(volume.sent)));
    return text;
}

UsageList UsageList::fromFileBytes(QByteArray data) {
    UsageList list;
    list.m_read = std::move(data);
    const char* base = list.m_read.constData();
    const qsizetype n = list.m_read.size();
    // Only an estimate of the number of lines, to save reallocations; a wrong one does not change
    // the result.
    list.m_entries.reserve(std::size_t(n / 48));
    list.m_volumes.reserve(n / 48);
    qsizetype start = 0;
    qsizetype number = 0;
    while (start < n) {
        qsizetype end = history::scan::findLineBreakOrNul(base, start, n);
        bool nul = false;
        // A NUL does not end the line: the scan goes on to the real break, so the whole line is
        // kept as one broken entry.
        while (end < n && base[end] == '\0') {
            nul = true;
            end = history::scan::findLineBreakOrNul(base, end + 1, n);
        }
        // Empty lines are counted though they make no entry, so the number in the message is the
        // line's place in the file.
        ++number;
        const QByteArrayView line(base + start, end - start);
        if (!line.isEmpty()) {
            ParsedLine parsed;
            if (nul)
                parsed.problem = Problem::Nul;
            else
                parsed = parseLine(line);
            if (parsed.problem == Problem::None) {
                list.m_entries.push_back({std::uint32_t(start), std::uint32_t(parsed.key.size())});
                list.m_volumes.append(parsed.volume);
            } else {
                // The whole line is kept, not just a key, and the flag shares the 32 bits with its
                // length. The empty volume keeps both lists at the same index.
                list.m_entries.push_back({std::uint32_t(start), std::uint32_t(line.size()) | Entry::Broken});
                list.m_volumes.append(Volume{});
                list.m_broken.append({number, reasonOf(parsed)});
            }
        }
        // CR LF is one break, a lone CR or LF is one too: for "a\r\nb" the next line starts at 3.
        // At the end of the data the start passes n and the loop ends.
        start = end + (end + 1 < n && base[end] == '\r' && base[end + 1] == '\n' ? 2 : 1);
    }
    return list;
}

// Offsets run on from m_read into m_added, so m_read must not change its size once entries were
// added. The offset is taken before the bytes are appended.
void UsageList::appendEntry(QByteArrayView bytes, const Volume& volume, bool broken) {
    m_entries.push_back(
        {std::uint32_t(m_read.size() + m_added.size()), std::uint32_t(bytes.size()) | (broken ? Entry::Broken : 0u)});
    m_volumes.append(volume);
    m_added.append(bytes);
}

void UsageList::append(const QString& historyLine, const Volume& volume) {
    const QByteArray bytes = historyLine.toUtf8();
    const QByteArrayView key = lineKey(bytes);
    // A line without both a start and an end is passed over silently.
    if (!key.isEmpty())
        appendEntry(key, volume, false);
}

void UsageList::append(const UsageList& other) {
    for (std::size_t e = 0; e < other.m_entries.size(); ++e)
        appendEntry(other.bytesOf(other.m_entries[e]), other.m_volumes.at(qsizetype(e)), other.m_entries[e].broken());
}

void UsageList::clear() {
    *this = UsageList();
}

// The result holds for each history line its entry's index plus one, or 0 for none. With `taken`
// given, only the entries' flags are filled and the result stays empty. An entry is used once, so
// history lines with the same key take its entries from the newest back.
std::vector<std::uint32_t> UsageList::matchEntries(const history::HistoryLineList& history,
                                                   std::vector<bool>* taken) const {
    const std::size_t n = m_entries.size();
    std::vector<bool> used(n, false);
    std::vector<std::uint32_t> entryOf;
    std::size_t left = 0; // entries not taken yet
    for (const Entry& entry : m_entries)
        left += !entry.broken();
    const qsizetype lines = left == 0 ? 0 : history.size();
    if (taken == nullptr && lines > 0)
        entryOf.assign(std::size_t(lines), 0);
    // Both files grow in the same order: read from their ends, the next free usage line is nearly
    // always the one, and once every usage line has its history line the older history lines
    // (from before the volumes were recorded) are not even looked at. Only a line out of place
    // makes the table of all the keys, newest first.
    std::size_t cursor = n; // one past the next candidate
    // Together with `older` a chain per key: if entries 2 and 5 share one, newest gives 5,
    // older[5] is 2 and older[2] is None. The keys are views into this list's bytes, which do not
    // change here.
    QHash<QByteArrayView, std::size_t> newest;
    std::vector<std::size_t> older;
    constexpr std::size_t None = std::size_t(-1);
    const auto take = [&](qsizetype i, std::size_t entry) {
        used[entry] = true;
        --left;
        if (!entryOf.empty())
            entryOf[std::size_t(i)] = std::uint32_t(entry + 1);
    };
    for (qsizetype i = lines - 1; i >= 0 && left > 0; --i) {
        const QByteArrayView bytes = history.bytesAt(i);
        // The cursor only moves down, past broken entries and those already taken through the
        // table.
        while (cursor > 0 && (m_entries[cursor - 1].broken() || used[cursor - 1]))
            --cursor;
        // A key read from the file holds one separator and ends in no blank, so a line that starts
        // with it and a separator is a line of that start and end, without looking for its fields.
        if (cursor > 0) {
            const QByteArrayView candidate = bytesOf(m_entries[cursor - 1]);
            const qsizetype size = candidate.size();
            if (bytes.size() >= size + 2 && bytes[size] == ' ' && bytes[size + 1] == ' ' &&
                std::memcmp(bytes.data(), candidate.data(), std::size_t(size)) == 0) {
                // The decrement gives the candidate's own index and steps past it at once.
                take(i, --cursor);
                continue;
            }
        }
        const QByteArrayView key = lineKey(bytes);
        if (key.isEmpty())
            continue;
        // An empty `older` means the table is not built yet. n is above 0 here, so it is built at
        // most once a call.
        if (older.empty()) {
            older.assign(n, None);
            newest.reserve(qsizetype(n));
            for (std::size_t e = 0; e < n; ++e) {
                if (m_entries[e].broken())
                    continue;
                const QByteArrayView entryKey = bytesOf(m_entries[e]);
                const auto found = newest.constFind(entryKey);
                older[e] = found == newest.constEnd() ? None : *found;
                newest.insert(entryKey, e);
            }
        }
        const auto found = newest.constFind(key);
        for (std::size_t e = found == newest.constEnd() ? None : *found; e != None; e = older[e]) {
            if (!used[e]) {
                take(i, e);
                // The quick comparison goes on below the entry found: from cursor 10, a hit at 6
                // makes 5 the next candidate. The entries passed over, 7 to 9, can still be found
                // through the table.
                if (e < cursor)
                    cursor = e;
                break;
            }
        }
    }
    if (taken)
        *taken = std::move(used);
    return entryOf;
}

LineVolumes UsageList::match(const history::HistoryLineList& history) const {
    LineVolumes volumes;
    if (m_entries.empty())
        return volumes;
    volumes.m_slot = matchEntries(history, nullptr);
    for (const std::uint32_t slot : volumes.m_slot)
        volumes.m_count += slot != 0;
    // Where nothing matched, neither slots nor volumes are kept. Otherwise the volumes go along
    // whole, since a slot is an index into them plus one.
    if (volumes.m_count == 0)
        volumes.m_slot.clear();
    else
        volumes.m_volumes = m_volumes;
    return volumes;
}

// Broken lines go back byte for byte, matched ones are written anew from key and counts, and good
// ones without a history line are left out. The entries keep their order.
QByteArray UsageList::toFileBytes(const history::HistoryLineList& history) const {
    std::vector<bool> taken;
    matchEntries(history, &taken);
    QByteArray bytes;
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        const Entry& entry = m_entries[e];
        if (entry.broken())
            bytes += bytesOf(entry);
        else if (taken[e])
            bytes += usageLineText(bytesOf(entry), m_volumes.at(qsizetype(e)));
        else
            continue;
        bytes += "\r\n";
    }
    return bytes;
}

// Unlike toFileBytes this gives every entry, since no history is at hand to tell which still have
// a line.
QList<QByteArray> UsageList::lineTexts() const {
    QList<QByteArray> texts;
    texts.reserve(size());
    for (std::size_t e = 0; e < m_entries.size(); ++e) {
        const Entry& entry = m_entries[e];
        texts.append(entry.broken() ? bytesOf(entry).toByteArray()
                                    : usageLineText(bytesOf(entry), m_volumes.at(qsizetype(e))));
    }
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
    return QStringLiteral("Some lines of file \"%1\" cannot be read; they are kept in it as they are and count for "
                          "no connection. %2")
        .arg(fileName, parts.join(QLatin1Char(' ')));
}

UsageList readUsageFile() {
    return readUsageFileAt(usageFilePath());
}

UsageList readUsageFileAt(const QString& path) {
    // Throws instead of returning an empty list, which would read as a file without volumes.
    if (path.isEmpty())
        throw platform::FileOpenError(UsageFileName, NoWorkingDirectory);
    platform::RegularFile file = platform::readRegularFile(path, MaxUsageFileBytes);
    switch (file.status) {
    // A missing file is no error and gives an empty list; one that exists but cannot be read
    // throws below.
    case platform::RegularFile::Status::Missing:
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
    // A failure to make the directory is reported as a failure to create the rescue file, under
    // that file's path.
    try {
        platform::paths::ensureSettingsDir();
    } catch (const platform::Error& error) {
        throw platform::FileCreateError(path, error.message());
    }
    // All lines are gathered first and appended in one call, each with its own CR LF.
    QByteArray text;
    for (const QByteArray& line : lines.lineTexts())
        text += line + "\r\n";
    platform::appendToFile(path, text);
}

} // namespace usage
