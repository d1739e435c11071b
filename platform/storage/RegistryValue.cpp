// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/RegistryValue.h"

#include <QStringList>
#include <QStringView>

namespace platform {

namespace {

// Converts a registry value between its one-line text and its type and bytes. Reading moves one
// cursor through the line: the name, "=", then the data, where a prefix picks the type and the
// rest must fit that form to its end. Writing goes the other way and prefers the readable form,
// falling back to a byte list with the type number when quotes or "dword:" cannot hold the exact
// bytes. Both directions meet in RegistryValue, whose strings and numbers are kept low byte first
// whatever the machine's own order.
QByteArray quoted(const QString& text) {
    QString escaped = text;
    // Backslashes come first. In the other order the backslash added before a quote would be
    // doubled too, and the quote would end the string when read back.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return '"' + escaped.toUtf8() + '"';
}

QByteArray hexList(const QByteArray& bytes) {
    // Separators stand only between bytes, so no bytes give an empty list, which readData takes
    // back as an empty value.
    return bytes.toHex(',');
}

// Reading one value line: `"name"=data` or `@=data`.
class ValueParser {
public:
    using Result = ValueLine::Result;

    explicit ValueParser(const QString& text) : m_text(text) {}

    // The name is filled in before the data is read, so it may be set even when the result is Bad
    // or NeedsMore. The value is assigned only right before Ok.
    Result parse(QString& name, RegistryValue& value) {
        skipBlanks();
        if (peek() == QLatin1Char('@')) {
            ++m_pos;
            // A quoted empty name gives the same result as "@".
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
    // Past the end this gives a null character, so callers can compare without a bounds check. The
    // loops ask atEnd() instead, because the text itself could hold a null.
    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipBlanks() {
        while (!atEnd() && (peek() == QLatin1Char(' ') || peek() == QLatin1Char('\t')))
            ++m_pos;
    }

    // The cursor moves only on a match, so a failed try leaves it in place for the next prefix.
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
                // The escaped character is taken together with its backslash, so an escaped quote
                // does not end the string.
                out += m_text.at(m_pos++);
                continue;
            }
            out += c;
        }
        // The text ended before a closing quote.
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
            // toUInt alone would also take a sign, a "0x" prefix or extra leading zeros. One to
            // eight plain digits are accepted, so "dword:a" reads as 10.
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
            // Testing the first character keeps out a sign or a blank that toUInt would accept.
            if (!ok || digits.isEmpty() || digits.size() > 8 || !digits.at(0).isLetterOrNumber())
                return Result::Bad;
            // The number is not checked against the known types.
            type = static_cast<ValueType>(number);
            m_pos = close + 1;
            if (!consume(QLatin1String(":")))
                return Result::Bad;
        } else if (!consume(QLatin1String("hex:"))) {
            return Result::Bad;
        }
        const QStringView list = QStringView(m_text).sliced(m_pos).trimmed();
        // Tested before the list is split, since the backslash would otherwise make the last item
        // Bad.
        if (list.endsWith(QLatin1Char('\\')))
            return Result::NeedsMore;
        QByteArray bytes;
        // A written list takes three characters a byte, less one: "01,02,03" has 8 and reserves 3.
        bytes.reserve(list.size() / 3 + 1);
        for (qsizetype start = 0;;) {
            // For "01,02" the first comma is at 2 and the next item starts at 3; no further comma
            // is found, so "02" is the last. An empty item between two commas is Bad.
            const qsizetype comma = list.indexOf(QLatin1Char(','), start);
            const QStringView item = (comma < 0 ? list.sliced(start) : list.sliced(start, comma - start)).trimmed();
            // "hex:" alone is an empty value; a comma may end the list.
            if (comma < 0 && item.isEmpty())
                break;
            bool ok = false;
            const uint byte = item.toUInt(&ok, 16);
            // An empty item already fails the conversion, so at(0) is not reached for it.
            if (!ok || item.size() > 2 || !item.at(0).isLetterOrNumber())
                return Result::Bad;
            bytes += static_cast<char>(byte);
            if (comma < 0)
                break;
            start = comma + 1;
        }
        value = RegistryValue{type, bytes};
        return Result::Ok;
    }

    QString m_text;
    // Index of the next unread character. It never passes the text's size, which sliced() in
    // readData relies on.
    qsizetype m_pos = 0;
};

} // namespace

// Each UTF-16 unit gives two bytes, so "A" becomes 41 00. No terminating null is added.
RegistryValue RegistryValue::fromString(const QString& text, ValueType type) {
    QByteArray data;
    data.reserve(text.size() * 2);
    for (const QChar c : text) {
        data += static_cast<char>(c.unicode() & 0xff);
        data += static_cast<char>(c.unicode() >> 8);
    }
    return RegistryValue{type, data};
}

// The lowest byte goes first: 10 becomes 0a 00 00 00.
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
    // An odd last byte is left out. The casts to uchar keep bytes from 80 up from turning negative
    // and filling the upper half of the unit.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
        text +=
            QChar(static_cast<char16_t>(static_cast<uchar>(data.at(i)) | (static_cast<uchar>(data.at(i + 1)) << 8)));
    // Only one null goes; a second one stays in the text.
    if (text.endsWith(QChar(0)))
        text.chop(1);
    return text;
}

ValueLine readValueLine(const QString& text) {
    ValueLine line;
    line.result = ValueParser(text).parse(line.name, line.value);
    return line;
}

QByteArray writeValueLine(const QString& name, const RegistryValue& value, const QByteArray& lineEnd) {
    QByteArray line = name.isEmpty() ? QByteArrayLiteral("@") : quoted(name);
    line += '=';
    const QString text = value.isString() ? value.text() : QString();
    // A line break or NUL cannot stand inside quotes, and an odd byte count is no text at all.
    const bool quotable = value.isString() && value.data.size() % 2 == 0 && text.size() * 2 == value.data.size() &&
                          QStringView(text).isValidUtf16() && !text.contains(QLatin1Char('\n')) &&
                          !text.contains(QLatin1Char('\r')) && !text.contains(QChar(0));
    // A string stored with its terminating null fails the size test, as text() drops that null: 41
    // 00 00 00 gives one character, not two, and is written as bytes so the null survives.
    if (quotable) {
        if (value.type == ValueType::ExpandString)
            line += "expand:";
        line += quoted(text);
    } else if (value.type == ValueType::DWord && value.data.size() == 4) {
        // Built from the highest byte down, the reverse of fromDWord.
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<uchar>(value.data.at(i));
        line += "dword:" + QByteArray::number(number, 16).rightJustified(8, '0');
    } else if (value.type == ValueType::Binary) {
        line += "hex:" + hexList(value.data);
    } else {
        // Also taken by strings that cannot be quoted and by a DWORD that is not four bytes long.
        // The type is written in hexadecimal, as readData expects it.
        line += "hex(" + QByteArray::number(static_cast<std::uint32_t>(value.type), 16) + "):" + hexList(value.data);
    }
    // A byte list is written on one line, however long.
    return line + lineEnd;
}

} // namespace platform
