// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/Profile.h"

#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/IntConvert.h"
#include "platform/storage/Paths.h"

#include <QFileInfo>
#include <QList>
#include <QStringDecoder>

namespace platform {

namespace {

// A settings file is a few hundred bytes; one past this is not read, rather than filling the memory.
constexpr qint64 MaxProfileBytes = 16 * 1024 * 1024;

// The file as lines of bytes, each with its own line end, so a rewrite keeps every other
// line byte for byte.
struct Lines {
    // Both lists run in step: index i in each is the same line, so an insert must go into both at
    // the same place.
    QList<QByteArray> text;    // without the line end
    QList<QByteArray> endings; // "\r\n", "\n" or "" for a last line without one
};

// Joining each text with its ending gives the input back exactly. "a\r\nb" becomes the texts "a"
// and "b" with the endings "\r\n" and ""; a line break at the end of the data adds no empty line
// after it.
Lines splitLines(const QByteArray& data) {
    Lines lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype lf = data.indexOf('\n', start);
        if (lf < 0) {
            lines.text.append(data.mid(start));
            lines.endings.append(QByteArray());
            break;
        }
        // `lf > start` keeps the look back inside this line; on an empty line the byte before
        // belongs to the line above. A '\r' anywhere else stays part of the text.
        const bool crlf = lf > start && data.at(lf - 1) == '\r';
        lines.text.append(data.mid(start, lf - start - (crlf ? 1 : 0)));
        lines.endings.append(crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n"));
        start = lf + 1;
    }
    return lines;
}

// The file's text as UTF-8, which the program writes; a file of another editor's that is no
// UTF-8 reads as Latin-1, as it always did, so that no byte of it turns into a question mark.
QString textOf(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

QString sectionName(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']'))
        return textOf(t.mid(1, t.size() - 2)).trimmed();
    return {};
}

// "[]" counts as a header here although it has no name, so it too closes the section above it.
bool isSection(const QByteArray& line) {
    const QByteArray t = line.trimmed();
    return t.startsWith('[') && t.endsWith(']');
}

// The key of a key line, empty for other lines.
QString keyName(const QByteArray& line) {
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0 || isSection(line))
        return {};
    return textOf(line.left(eq)).trimmed();
}

QString valueOf(const QByteArray& line) {
    QString value = textOf(line.mid(line.indexOf('=') + 1)).trimmed();
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString profilePath(const QString& fileName) {
    if (fileName.contains(QLatin1Char('/')))
        return fileName;
    return paths::settingsFile(fileName);
}

// Walks the lines once, with `inSection` telling whether the wanted section is open. Keys above
// the first header belong to no section and are never found.
QString profileValue(const QByteArray& document, const QString& section, const QString& key,
                     const QString& defaultValue) {
    const Lines lines = splitLines(document);
    bool inSection = false;
    for (const QByteArray& line : lines.text) {
        if (isSection(line)) {
            // Only the first section of a name counts, as a rewrite only ever touches that one.
            if (inSection)
                break;
            inSection = sameName(sectionName(line), section);
            continue;
        }
        // The first line with the key wins, the same one that profileWithValue replaces, so a
        // written value is the one read back even if the key stands there twice.
        if (inSection && sameName(keyName(line), key))
            return valueOf(line).left(ProfileValueMax);
    }
    return defaultValue.left(ProfileValueMax);
}

QStringList profileSections(const QByteArray& document) {
    QStringList names;
    for (const QByteArray& line : splitLines(document).text) {
        if (!isSection(line))
            continue;
        const QString name = sectionName(line);
        if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

QByteArray profileWithValue(const QByteArray& document, const QString& section, const QString& key,
                            const QString& value) {
    Lines lines = splitLines(document);
    const QByteArray eol = document.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    const QByteArray keyLine = key.toUtf8() + '=' + value.toUtf8();

    qsizetype sectionAt = -1;
    for (qsizetype i = 0; i < lines.text.size(); ++i) {
        if (sectionName(lines.text.at(i)).isEmpty() || !sameName(sectionName(lines.text.at(i)), section))
            continue;
        sectionAt = i;
        break;
    }

    auto insertLine = [&lines, &eol](qsizetype at, const QByteArray& text) {
        // The line before must end before a new one can follow it.
        if (at > 0 && lines.endings.at(at - 1).isEmpty())
            lines.endings[at - 1] = eol;
        lines.text.insert(at, text);
        lines.endings.insert(at, eol);
    };

    if (sectionAt < 0) {
        insertLine(lines.text.size(), '[' + section.toUtf8() + ']');
        insertLine(lines.text.size(), keyLine);
    } else {
        qsizetype lastContent = sectionAt;
        qsizetype i = sectionAt + 1;
        bool replaced = false;
        for (; i < lines.text.size() && !isSection(lines.text.at(i)); ++i) {
            if (sameName(keyName(lines.text.at(i)), key)) {
                lines.text[i] = keyLine;
                replaced = true;
                break;
            }
            if (!lines.text.at(i).trimmed().isEmpty())
                lastContent = i;
        }
        if (!replaced)
            insertLine(lastContent + 1, keyLine);
    }

    QByteArray out;
    for (qsizetype i = 0; i < lines.text.size(); ++i)
        out += lines.text.at(i) + lines.endings.at(i);
    return out;
}

QString GetPrivateProfileStringA(const QString& section, const QString& key, const QString& defaultValue,
                                 const QString& fileName) {
    // A read never raises for a file that is missing or can't be read; both give the default.
    const RegularFile file = readRegularFile(profilePath(fileName), MaxProfileBytes);
    if (file.status != RegularFile::Status::Read)
        return defaultValue.left(ProfileValueMax);
    return profileValue(file.data, section, key, defaultValue);
}

// Reads the whole file, changes one value in memory and replaces the file. Each failure is raised
// as a ProfileError that names the path.
void WritePrivateProfileStringA(const QString& section, const QString& key, const QString& value,
                                const QString& fileName) {
    const QString path = profilePath(fileName);
    auto fail = [&path](const QString& reason) {
        throw ProfileError(QStringLiteral("Unable to write to \"%1\". %2").arg(path, reason));
    };

    RegularFile existing = readRegularFile(path, MaxProfileBytes);
    // A file we cannot read must not be replaced by one that lacks its other settings.
    if (existing.status == RegularFile::Status::Unreadable)
        fail(asSentence(existing.problem));
    const QByteArray data = std::move(existing.data);
    if (existing.status == RegularFile::Status::Missing) {
        try {
            paths::ensureSettingsDir();
        } catch (const Error& error) {
            fail(error.message());
        }
    }

    const QByteArray out = profileWithValue(data, section, key, value);
    try {
        writeFileAtomically(path, out);
    } catch (const Error& error) {
        fail(error.message());
    }
}

QString ProfileFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    return GetPrivateProfileStringA(section, key, defaultValue, m_fileName);
}

// The empty default makes a missing key look like an empty value. Neither converts, so both give
// `defaultValue`, as does "12a"; "$1F" gives 31.
std::int32_t ProfileFile::readInteger(const QString& section, const QString& key, std::int32_t defaultValue) const {
    const QString text = readString(section, key, QString());
    return strToInt(text).value_or(defaultValue);
}

// Any number but 0 is true, "-1" included. A word such as "yes" doesn't convert and gives the
// default.
bool ProfileFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::writeString(const QString& section, const QString& key, const QString& value) {
    WritePrivateProfileStringA(section, key, value, m_fileName);
}

void ProfileFile::writeInteger(const QString& section, const QString& key, std::int32_t value) {
    writeString(section, key, QString::number(value));
}

void ProfileFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace platform
