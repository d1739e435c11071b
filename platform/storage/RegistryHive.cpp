// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/RegistryHive.h"
#include "platform/ProgramName.h"

#include <algorithm>

namespace platform {

namespace {

// Keeps a registry text as a flat list of entries that each hold their exact bytes, so that lines
// nobody changes are written back as they were read. Headers carry a key path, a value belongs to
// the nearest header above it, and other lines are kept as mere text. Which header owns which
// value is worked out from the order of the entries at each lookup, not stored. Setting a value
// first makes sure its key has a header, then replaces the line or inserts a new one; each insert
// shifts the indexes behind it, so they are looked up again afterwards.
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True when `path` starts with all of `prefix`.
bool startsWith(const QStringList& path, const QStringList& prefix) {
    // A path starts with itself too, so a search for a parent's branch also finds the parent's own
    // header. placeForNewKey compares sizes besides, as it wants true subkeys there.
    if (path.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (!sameName(path.at(i), prefix.at(i)))
            return false;
    }
    return true;
}

bool samePath(const QStringList& a, const QStringList& b) {
    return a.size() == b.size() && startsWith(a, b);
}

// Each line keeps its line end, unlike in the content views that parse takes: "a\nb" gives "a\n"
// and "b", and joining them gives the data back.
QList<QByteArray> splitLines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype lf = data.indexOf('\n', start);
        const qsizetype end = lf < 0 ? data.size() : lf + 1;
        lines.append(data.mid(start, end - start));
        start = end;
    }
    return lines;
}

// "\n" must go before "\r", or the "\r" of a "\r\n" would not be at the end yet. The view points
// into the caller's bytes, which have to outlive it.
QByteArrayView withoutLineEnd(QByteArrayView line) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// For a value that ran over several lines this is the end of its last line, as the entry's text
// holds them all.
QByteArray lineEndOf(const QByteArray& line) {
    if (line.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    return line.endsWith('\n') ? QByteArrayLiteral("\n") : QByteArray();
}

bool isBlank(const QByteArray& line) {
    return line.trimmed().isEmpty();
}

// Blanks after a "\" would otherwise hide that the value goes on.
void chopTrailingSpace(QString& text) {
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
}

// A byte list goes on over the next line after a ""; the lines are joined first and read once.
// A continuation that leads nowhere (the end of the file, a key header) takes no line from its
// neighbours: a "Total" after a broken byte list must still be read. `last` is set to the
// value's last line.
ValueLine readContinuedValue(QString joined, const QList<QByteArray>& lines, qsizetype first, qsizetype& last) {
    qsizetype at = first;
    // Each pass swaps the closing "\" for the next line without its outer blanks: `"a"=hex:01,\`
    // followed by `  02` becomes `"a"=hex:01,02`.
    for (;;) {
        chopTrailingSpace(joined);
        if (!joined.endsWith(QLatin1Char('\\')))
            break;
        const qsizetype next = at + 1;
        // `last` is left alone here, so for the caller the value still ends on its first line.
        if (next >= lines.size() || lines.at(next).trimmed().startsWith('['))
            return {};
        joined.chop(1);
        joined += QString::fromUtf8(withoutLineEnd(lines.at(next)).trimmed());
        at = next;
    }
    // Set before the joined text is known to be readable; parse uses it only when the result is
    // Ok.
    last = at;
    return readValueLine(joined);
}

// The root's name comes first: root HKEY_CURRENT_USER with Software and A gives
// "[HKEY_CURRENT_USER\Software\A]". An empty path gives the root's own header.
QByteArray headerLine(const QString& rootName, const QStringList& path) {
    QStringList parts{rootName};
    parts += path;
    return '[' + parts.join(QLatin1Char('\\')).toUtf8() + "]\n";
}

} // namespace

// A new hive starts with a note for whoever opens the file. Both lines sit in a single entry, and
// parse drops them when the document has content of its own.
RegistryHive::RegistryHive(const QString& rootName) : m_rootName(rootName) {
    Entry comment;
    comment.text = "; " + programTitle().toUtf8() + " registry, " + rootName.toUtf8() +
                   ". Read again at every use; edit with care.\n" +
                   QByteArrayLiteral("; Values: \"name\"=\"text\", expand:\"text\", dword:0000000a, hex:01,02. "
                                     "In quotes write \\\\ for \\ and \\\" for \".\n");
    m_entries.append(comment);
}

RegistryHive RegistryHive::parse(const QByteArray& document, const QString& rootName) {
    RegistryHive hive(rootName);
    // A file with nothing but blanks counts as new and gets the opening note.
    if (document.trimmed().isEmpty())
        return hive;
    hive.m_entries.clear();

    const QList<QByteArray> lines = splitLines(document);
    hive.m_entries.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView content = withoutLineEnd(lines.at(i));
        // The mark is cut from the view alone, so that a header or value on the first line is
        // recognised; entry.text keeps it for writing back.
        if (i == 0 && content.startsWith("\xEF\xBB\xBF"))
            content = content.sliced(3);
        const QByteArrayView trimmed = content.trimmed();

        Entry entry;
        // Taken over before the line is understood, so that one which turns out unreadable is
        // still written back as it was.
        entry.text = lines.at(i);
        if (trimmed.startsWith('[')) {
            entry.kind = Entry::Kind::Header;
            // A header we cannot read still ends the key above it, so its values are not taken
            // for that key's.
            if (trimmed.endsWith(']') && trimmed.size() >= 2) {
                const QStringList parts =
                    QString::fromUtf8(trimmed.sliced(1, trimmed.size() - 2)).split(QLatin1Char('\\'));
                // The first part is the root: "[HKEY_CURRENT_USER\Software\A]" leaves Software and
                // A as the path.
                entry.path = parts.mid(1);
                // A header of another root, or one with an empty or invalid name in it, isn't
                // ours: the values below it are kept in the file but belong to no key.
                entry.ours = sameName(parts.first(), rootName) &&
                             std::all_of(entry.path.cbegin(), entry.path.cend(), &RegistryHive::isValidKeyName);
            }
        } else if (trimmed.startsWith('"') || trimmed.startsWith('@')) {
            const QString text = QString::fromUtf8(content);
            qsizetype last = i;
            ValueLine read = readValueLine(text);
            if (read.result == ValueLine::Result::NeedsMore)
                read = readContinuedValue(text, lines, i, last);
            if (read.result == ValueLine::Result::Ok) {
                entry.kind = Entry::Kind::Value;
                entry.name = read.name;
                entry.value = read.value;
                // The continuation lines join the text of this one entry, so a later change
                // replaces them all together. Moving `i` to the last of them keeps the loop from
                // reading them again.
                for (qsizetype j = i + 1; j <= last; ++j)
                    entry.text += lines.at(j);
                i = last;
            }
        }
        hive.m_entries.append(std::move(entry));
    }
    return hive;
}

QByteArray RegistryHive::serialise() const {
    qsizetype size = 0;
    for (const Entry& entry : m_entries)
        size += entry.text.size();
    QByteArray out;
    out.reserve(size);
    for (const Entry& entry : m_entries)
        out += entry.text;
    return out;
}

// Gives for each entry the index of the header it stands under, or -1 for none of ours; a header
// owns itself. A comment, a header, a value, a foreign header and a value give -1, 1, 1, -1, -1.
// The list no longer fits once an entry is inserted.
QList<qsizetype> RegistryHive::owners() const {
    QList<qsizetype> result;
    result.reserve(m_entries.size());
    qsizetype owner = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).kind == Entry::Kind::Header)
            owner = m_entries.at(i).ours ? i : -1;
        result.append(owner);
    }
    return result;
}

// A key exists when a header names it or anything below it. With only
// "[HKEY_CURRENT_USER\Software\A]" in the hive, looking for "software" finds "Software". The path
// comes back in the hive's spelling.
std::optional<QStringList> RegistryHive::findKey(const QStringList& path) const {
    QStringList spelled = path;
    qsizetype found = 0; // levels whose spelling is known
    bool exists = path.isEmpty();
    for (const Entry& entry : m_entries) {
        if (entry.kind != Entry::Kind::Header || !entry.ours)
            continue;
        qsizetype common = 0;
        while (common < path.size() && common < entry.path.size() && sameName(path.at(common), entry.path.at(common)))
            ++common;
        // The first header to reach a level settles its spelling; later headers that spell it
        // otherwise don't change it.
        for (; found < common; ++found)
            spelled[found] = entry.path.at(found);
        if (common == path.size())
            exists = true;
    }
    if (!exists)
        return std::nullopt;
    return spelled;
}

// Returns false without a change when the key exists, even if only through its subkeys. setValue
// relies on that to know it must add the header itself.
bool RegistryHive::createKey(const QStringList& path) {
    if (keyExists(path))
        return false;
    qsizetype existing = path.size() - 1;
    // Finds the deepest parent that exists. For A\B\C with only A there, `existing` goes from 2 to
    // 1, and headers are added for A\B and then A\B\C.
    while (existing > 0 && !keyExists(path.mid(0, existing)))
        --existing;
    // Parents go in first, so that each level finds its parent's branch and lands at its end.
    for (qsizetype level = existing + 1; level <= path.size(); ++level)
        addHeader(path.mid(0, level));
    return true;
}

qsizetype RegistryHive::placeForNewKey(const QStringList& path) const {
    // A key that so far exists only through its subkeys goes just above the first of them.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        if (entry.kind == Entry::Kind::Header && entry.ours && entry.path.size() > path.size() &&
            startsWith(entry.path, path))
            return i;
    }
    // Otherwise after the last key of its parent's branch, before the comments that lead into
    // the next key.
    const QStringList parent = path.mid(0, path.size() - 1);
    // Stays -1 for a key right under the root, which therefore goes to the end of the file.
    qsizetype last = -1;
    if (!parent.isEmpty()) {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries.at(i);
            if (entry.kind == Entry::Kind::Header && entry.ours && startsWith(entry.path, parent))
                last = i;
        }
    }
    if (last < 0)
        return m_entries.size();
    qsizetype end = last + 1;
    while (end < m_entries.size() && m_entries.at(end).kind != Entry::Kind::Header)
        ++end;
    if (end == m_entries.size())
        return end;
    // Goes just behind the last value, so blank lines and comments below it stay with the next
    // header. With the header at 4, a value at 5, a blank line at 6, a comment at 7 and the next
    // header at 8, the new key goes to 6.
    qsizetype at = last + 1;
    for (qsizetype i = last + 1; i < end; ++i) {
        if (m_entries.at(i).kind == Entry::Kind::Value)
            at = i + 1;
    }
    return at;
}

void RegistryHive::addHeader(const QStringList& path) {
    // Parents are spelled as the hive has them.
    QStringList spelled = path;
    // Only the parent's names are copied over; the last name keeps the caller's spelling.
    if (const auto parent = findKey(path.mid(0, path.size() - 1)))
        std::copy(parent->cbegin(), parent->cend(), spelled.begin());

    Entry blank;
    blank.text = QByteArrayLiteral("\n");
    Entry header;
    header.kind = Entry::Kind::Header;
    header.ours = true;
    header.path = spelled;
    header.text = headerLine(m_rootName, spelled);

    const qsizetype at = placeForNewKey(path);
    // The blank line goes on the side where it separates: below the new header when another header
    // follows directly, above it otherwise.
    const bool aboveSubkey = at < m_entries.size() && m_entries.at(at).kind == Entry::Kind::Header;
    if (aboveSubkey)
        insertEntries(at, {header, blank});
    else
        insertEntries(at, {blank, header});
}

void RegistryHive::insertEntries(qsizetype at, const QList<Entry>& entries) {
    QList<Entry> added = entries;
    if (at > 0) {
        // A last line without a line end gets one, or the new text would run on in the same line.
        QByteArray& previous = m_entries[at - 1].text;
        if (!previous.endsWith('\n'))
            previous += '\n';
    }
    // The start of the file counts like a blank line, so a leading blank entry is dropped there
    // and no two blank lines pile up.
    const bool afterBlank =
        at == 0 || (m_entries.at(at - 1).kind == Entry::Kind::Other && isBlank(m_entries.at(at - 1).text));
    if (afterBlank && !added.isEmpty() && added.first().kind == Entry::Kind::Other)
        added.removeFirst();
    // A byte order mark stays at the start of the file: further down it would hide the header
    // it stood before.
    const QByteArray bom = QByteArrayLiteral("\xEF\xBB\xBF");
    if (at == 0 && !added.isEmpty() && !m_entries.isEmpty() && m_entries.first().text.startsWith(bom)) {
        m_entries.first().text.remove(0, bom.size());
        added.first().text.prepend(bom);
    }
    for (qsizetype i = 0; i < added.size(); ++i)
        m_entries.insert(at + i, added.at(i));
}

// Takes in every header of this key, as a key may appear more than once in a file. The result is
// nullopt when either the key or the value is missing.
std::optional<RegistryValue> RegistryHive::value(const QStringList& key, const QString& name) const {
    const QList<qsizetype> owner = owners();
    std::optional<RegistryValue> found;
    // Of two lines for one value the later counts, as when a registry export is imported.
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        if (entry.kind == Entry::Kind::Value && owner.at(i) >= 0 && sameName(entry.name, name) &&
            samePath(m_entries.at(owner.at(i)).path, key))
            found = entry.value;
    }
    return found;
}

void RegistryHive::setValue(const QStringList& key, const QString& name, const RegistryValue& value) {
    // The last header of the key is taken when there are several, since in value() a later line
    // beats an earlier one. It is a search to be run again, not a stored index, because adding a
    // header moves the entries.
    auto ownHeader = [this, &key]() {
        qsizetype last = -1;
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            const Entry& entry = m_entries.at(i);
            if (entry.kind == Entry::Kind::Header && entry.ours && samePath(entry.path, key))
                last = i;
        }
        return last;
    };
    // A key known only through its subkeys (or the root) gets a header of its own first.
    if (ownHeader() < 0 && !createKey(key))
        addHeader(key);

    // Worked out only now, after a header may have been added above.
    const QList<qsizetype> owner = owners();
    qsizetype existing = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        if (entry.kind == Entry::Kind::Value && owner.at(i) >= 0 && sameName(entry.name, name) &&
            samePath(m_entries.at(owner.at(i)).path, key))
            existing = i;
    }
    // This is the last line with that name, the one value() returns; earlier ones stay in the
    // file. The name keeps the spelling it has there, and the line keeps its line end.
    if (existing >= 0) {
        Entry& entry = m_entries[existing];
        entry.value = value;
        entry.text = writeValueLine(entry.name, value, lineEndOf(entry.text));
        return;
    }

    Entry entry;
    entry.kind = Entry::Kind::Value;
    entry.name = name;
    entry.value = value;
    entry.text = writeValueLine(name, value, QByteArrayLiteral("\n"));

    const qsizetype header = ownHeader();
    // Right below the header unless the key has values, else behind the last of them. With the
    // header at 3, values at 4 and 6 and a blank line at 7, the new line goes to 7 and the blank
    // line moves down.
    qsizetype at = header + 1;
    for (qsizetype i = header + 1; i < m_entries.size() && m_entries.at(i).kind != Entry::Kind::Header; ++i) {
        if (m_entries.at(i).kind == Entry::Kind::Value)
            at = i + 1;
    }
    insertEntries(at, {entry});
}

// A backslash would split into two keys on the next read, and a line break would cut the header
// line in two. A "]" is allowed, as parse takes off only the last one.
bool RegistryHive::isValidKeyName(const QString& name) {
    if (name.isEmpty() || name.size() > 255 || name.contains(QLatin1Char('\\')))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A value has to fit its line, so line breaks are out. Unlike a key name it may be empty or hold a
// backslash.
bool RegistryHive::isValidValueName(const QString& name) {
    return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r')) && !name.contains(QChar(0));
}

} // namespace platform
