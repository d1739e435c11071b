// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/RegistryHive.h"

#include <algorithm>

namespace platform {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// True when `path` starts with all of `prefix`.
bool startsWith(const QStringList& path, const QStringList& prefix) {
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

QByteArray withoutLineEnd(QByteArray line) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QByteArray lineEndOf(const QByteArray& line) {
    if (line.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    return line.endsWith('\n') ? QByteArrayLiteral("\n") : QByteArray();
}

bool isBlank(const QByteArray& line) {
    return line.trimmed().isEmpty();
}

QByteArray quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + escaped.toUtf8() + '"';
}

QByteArray hexList(const QByteArray& bytes) {
    return bytes.toHex(',');
}

QByteArray headerLine(const QString& rootName, const QStringList& path) {
    QStringList parts{rootName};
    parts += path;
    return '[' + parts.join(QLatin1Char('\\')).toUtf8() + "]\n";
}

QByteArray valueLine(const QString& name, const RegistryValue& value, const QByteArray& lineEnd) {
    QByteArray line = name.isEmpty() ? QByteArrayLiteral("@") : quoted(name);
    line += '=';
    const QString text = value.isString() ? value.text() : QString();
    // A line break or NUL cannot stand inside quotes, and an odd byte count is no text at all.
    const bool quotable = value.isString() && value.data.size() % 2 == 0 && text.size() * 2 == value.data.size() &&
                          QStringView(text).isValidUtf16() && !text.contains(QLatin1Char('\n')) &&
                          !text.contains(QLatin1Char('\r')) && !text.contains(QChar(0));
    if (quotable) {
        if (value.type == ValueType::ExpandString)
            line += "expand:";
        line += quoted(text);
    } else if (value.type == ValueType::DWord && value.data.size() == 4) {
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<uchar>(value.data.at(i));
        line += "dword:" + QByteArray::number(number, 16).rightJustified(8, '0');
    } else if (value.type == ValueType::Binary) {
        line += "hex:" + hexList(value.data);
    } else {
        line += "hex(" + QByteArray::number(static_cast<std::uint32_t>(value.type), 16) + "):" + hexList(value.data);
    }
    return line + lineEnd;
}

// Reading one value line: `"name"=data` or `@=data`.
class ValueParser {
public:
    enum class Result { Ok, NeedsMore, Bad };

    explicit ValueParser(const QString& text) : m_text(text) {}

    Result parse(QString& name, RegistryValue& value) {
        skipBlanks();
        if (peek() == QLatin1Char('@')) {
            ++m_pos;
            name.clear();
        } else if (!readQuoted(name)) {
            return Result::Bad;
        }
        skipBlanks();
        if (peek() != QLatin1Char('='))
            return Result::Bad;
        ++m_pos;
        skipBlanks();
        return readData(value);
    }

private:
    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipBlanks() {
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t')))
            ++m_pos;
    }

    bool consume(QLatin1String word) {
        if (!QStringView(m_text).mid(m_pos).startsWith(word, Qt::CaseInsensitive))
            return false;
        m_pos += word.size();
        return true;
    }

    // Only "\\" and "\"" are escapes; any other backslash stands for itself, as a hand-written
    // path like "C:\temp" means.
    bool readQuoted(QString& out) {
        out.clear();
        if (peek() != QLatin1Char('"'))
            return false;
        ++m_pos;
        while (!atEnd()) {
            const QChar c = m_text.at(m_pos++);
            if (c == QLatin1Char('"'))
                return true;
            if (c == QLatin1Char('\\') && (peek() == QLatin1Char('\\') || peek() == QLatin1Char('"'))) {
                out += m_text.at(m_pos++);
                continue;
            }
            out += c;
        }
        return false;
    }

    bool restIsBlank() {
        skipBlanks();
        return atEnd();
    }

    Result readData(RegistryValue& value) {
        QString text;
        if (peek() == QLatin1Char('"')) {
            if (!readQuoted(text) || !restIsBlank())
                return Result::Bad;
            value = RegistryValue::fromString(text, ValueType::String);
            return Result::Ok;
        }
        if (consume(QLatin1String("expand:"))) {
            skipBlanks();
            if (!readQuoted(text) || !restIsBlank())
                return Result::Bad;
            value = RegistryValue::fromString(text, ValueType::ExpandString);
            return Result::Ok;
        }
        if (consume(QLatin1String("dword:"))) {
            const QString digits = m_text.mid(m_pos).trimmed();
            bool ok = false;
            const std::uint32_t number = digits.toUInt(&ok, 16);
            if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+')) ||
                digits.startsWith(QLatin1Char('-')) || digits.contains(QLatin1Char('x'), Qt::CaseInsensitive))
                return Result::Bad;
            value = RegistryValue::fromDWord(number);
            return Result::Ok;
        }
        ValueType type = ValueType::Binary;
        if (consume(QLatin1String("hex("))) {
            const qsizetype close = m_text.indexOf(QLatin1Char(')'), m_pos);
            if (close < 0)
                return Result::Bad;
            const QString digits = m_text.mid(m_pos, close - m_pos);
            bool ok = false;
            const std::uint32_t number = digits.toUInt(&ok, 16);
            if (!ok || digits.isEmpty() || digits.size() > 8 || !digits.at(0).isLetterOrNumber())
                return Result::Bad;
            type = static_cast<ValueType>(number);
            m_pos = close + 1;
            if (!consume(QLatin1String(":")))
                return Result::Bad;
        } else if (!consume(QLatin1String("hex:"))) {
            return Result::Bad;
        }
        QString list = m_text.mid(m_pos).trimmed();
        if (list.endsWith(QLatin1Char('\\')))
            return Result::NeedsMore;
        QByteArray bytes;
        const QStringList items = list.split(QLatin1Char(','));
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString item = items.at(i).trimmed();
            // "hex:" alone is an empty value; a comma may end the list.
            if (item.isEmpty() && i == items.size() - 1)
                break;
            bool ok = false;
            const uint byte = item.toUInt(&ok, 16);
            if (!ok || item.size() > 2 || !item.at(0).isLetterOrNumber())
                return Result::Bad;
            bytes += static_cast<char>(byte);
        }
        value = RegistryValue{type, bytes};
        return Result::Ok;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

} // namespace

RegistryValue RegistryValue::fromString(const QString& text, ValueType type) {
    QByteArray data;
    data.reserve(text.size() * 2);
    for (const QChar c : text) {
        data += static_cast<char>(c.unicode() & 0xff);
        data += static_cast<char>(c.unicode() >> 8);
    }
    return RegistryValue{type, data};
}

RegistryValue RegistryValue::fromDWord(std::uint32_t number) {
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((number >> (8 * i)) & 0xff);
    return RegistryValue{ValueType::DWord, data};
}

RegistryValue RegistryValue::fromBinary(const QByteArray& bytes) {
    return RegistryValue{ValueType::Binary, bytes};
}

QString RegistryValue::text() const {
    QString text;
    text.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        text +=
            QChar(static_cast<char16_t>(static_cast<uchar>(data.at(i)) | (static_cast<uchar>(data.at(i + 1)) << 8)));
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

RegistryHive::RegistryHive(const QString& rootName) : m_rootName(rootName) {
    Entry comment;
    comment.lines = {QByteArrayLiteral("; Konnarit registry, ") + rootName.toUtf8() +
                         ". Read again at every use; edit with care.\n",
                     QByteArrayLiteral("; Values: \"name\"=\"text\", expand:\"text\", dword:0000000a, hex:01,02. "
                                       "In quotes write \\\\ for \\ and \\\" for \".\n")};
    m_entries.append(comment);
}

RegistryHive RegistryHive::parse(const QByteArray& document, const QString& rootName) {
    RegistryHive hive(rootName);
    if (document.trimmed().isEmpty())
        return hive;
    hive.m_entries.clear();

    const QList<QByteArray> lines = splitLines(document);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray content = withoutLineEnd(lines.at(i));
        if (i == 0 && content.startsWith("\xEF\xBB\xBF"))
            content.remove(0, 3);
        const QByteArray trimmed = content.trimmed();

        Entry entry;
        entry.lines = {lines.at(i)};
        if (trimmed.startsWith('[')) {
            entry.kind = Entry::Kind::Header;
            // A header we cannot read still ends the key above it, so its values are not taken
            // for that key's.
            if (trimmed.endsWith(']') && trimmed.size() >= 2) {
                const QStringList parts =
                    QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2)).split(QLatin1Char('\\'));
                entry.path = parts.mid(1);
                entry.ours = sameName(parts.first(), rootName) &&
                             std::all_of(entry.path.cbegin(), entry.path.cend(), &RegistryHive::isValidKeyName);
            }
        } else if (trimmed.startsWith('"') || trimmed.startsWith('@')) {
            QString text = QString::fromUtf8(content);
            const qsizetype firstLine = i;
            const qsizetype linesBefore = entry.lines.size();
            for (;;) {
                QString name;
                RegistryValue value;
                const auto result = ValueParser(text).parse(name, value);
                if (result == ValueParser::Result::Ok) {
                    entry.kind = Entry::Kind::Value;
                    entry.name = name;
                    entry.value = value;
                    break;
                }
                // A byte list goes on over the next line after a "\".
                const qsizetype next = i + 1;
                if (result == ValueParser::Result::Bad || next >= lines.size() ||
                    lines.at(next).trimmed().startsWith('[')) {
                    // A continuation that leads nowhere takes no line from its neighbours: a
                    // "Total" after a broken byte list must still be read.
                    i = firstLine;
                    entry.lines.resize(linesBefore);
                    break;
                }
                text = text.trimmed();
                text.chop(1);
                text += QString::fromUtf8(withoutLineEnd(lines.at(next)).trimmed());
                entry.lines.append(lines.at(next));
                i = next;
            }
        }
        hive.m_entries.append(entry);
    }
    return hive;
}

QByteArray RegistryHive::serialise() const {
    QByteArray out;
    for (const Entry& entry : m_entries) {
        for (const QByteArray& line : entry.lines)
            out += line;
    }
    return out;
}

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
        for (; found < common; ++found)
            spelled[found] = entry.path.at(found);
        if (common == path.size())
            exists = true;
    }
    if (!exists)
        return std::nullopt;
    return spelled;
}

bool RegistryHive::createKey(const QStringList& path) {
    if (keyExists(path))
        return false;
    qsizetype existing = path.size() - 1;
    while (existing > 0 && !keyExists(path.mid(0, existing)))
        --existing;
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
    if (const auto parent = findKey(path.mid(0, path.size() - 1)))
        std::copy(parent->cbegin(), parent->cend(), spelled.begin());

    Entry blank;
    blank.lines = {QByteArrayLiteral("\n")};
    Entry header;
    header.kind = Entry::Kind::Header;
    header.ours = true;
    header.path = spelled;
    header.lines = {headerLine(m_rootName, spelled)};

    const qsizetype at = placeForNewKey(path);
    const bool aboveSubkey = at < m_entries.size() && m_entries.at(at).kind == Entry::Kind::Header;
    if (aboveSubkey)
        insertEntries(at, {header, blank});
    else
        insertEntries(at, {blank, header});
}

void RegistryHive::insertEntries(qsizetype at, const QList<Entry>& entries) {
    QList<Entry> added = entries;
    if (at > 0) {
        QByteArray& previous = m_entries[at - 1].lines.last();
        if (!previous.endsWith('\n'))
            previous += '\n';
    }
    const bool afterBlank =
        at == 0 || (m_entries.at(at - 1).kind == Entry::Kind::Other && m_entries.at(at - 1).lines.size() == 1 &&
                    isBlank(m_entries.at(at - 1).lines.first()));
    if (afterBlank && !added.isEmpty() && added.first().kind == Entry::Kind::Other)
        added.removeFirst();
    for (qsizetype i = 0; i < added.size(); ++i)
        m_entries.insert(at + i, added.at(i));
}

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

    const QList<qsizetype> owner = owners();
    qsizetype existing = -1;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        if (entry.kind == Entry::Kind::Value && owner.at(i) >= 0 && sameName(entry.name, name) &&
            samePath(m_entries.at(owner.at(i)).path, key))
            existing = i;
    }
    if (existing >= 0) {
        Entry& entry = m_entries[existing];
        entry.value = value;
        entry.lines = {valueLine(entry.name, value, lineEndOf(entry.lines.last()))};
        return;
    }

    Entry entry;
    entry.kind = Entry::Kind::Value;
    entry.name = name;
    entry.value = value;
    entry.lines = {valueLine(name, value, QByteArrayLiteral("\n"))};

    const qsizetype header = ownHeader();
    qsizetype at = header + 1;
    for (qsizetype i = header + 1; i < m_entries.size() && m_entries.at(i).kind != Entry::Kind::Header; ++i) {
        if (m_entries.at(i).kind == Entry::Kind::Value)
            at = i + 1;
    }
    insertEntries(at, {entry});
}

bool RegistryHive::isValidKeyName(const QString& name) {
    if (name.isEmpty() || name.size() > 255 || name.contains(QLatin1Char('\\')))
        return false;
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

bool RegistryHive::isValidValueName(const QString& name) {
    return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r')) && !name.contains(QChar(0));
}

} // namespace platform
