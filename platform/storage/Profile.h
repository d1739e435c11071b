// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Private profile files: INI files addressed by a bare name, kept in the settings directory.
// A read fetches at most 1023 characters; a write replaces the key's value where it stands,
// adds a new key at the end of its section and a new section at the end of the file, and
// keeps every other line as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform {

constexpr int ProfileValueMax = 1023;

// The value of `key` in `section` (names compared without regard to case), blanks around it
// removed; `defaultValue` when the file, the section or the key is missing.
QString GetPrivateProfileStringA(const QString& section, const QString& key, const QString& defaultValue,
                                 const QString& fileName);
// Raises ProfileError naming the file and the reason when the file cannot be written.
void WritePrivateProfileStringA(const QString& section, const QString& key, const QString& value,
                                const QString& fileName);

// The same on the file's bytes: the value as a read gives it, and the file's new bytes after a
// write.
QString profileValue(const QByteArray& document, const QString& section, const QString& key,
                     const QString& defaultValue);
// The names of the file's sections in their order, each once (the first of a name counts).
QStringList profileSections(const QByteArray& document);
QByteArray profileWithValue(const QByteArray& document, const QString& section, const QString& key,
                            const QString& value);

// Where a bare profile name lives: the settings directory. A name with a directory stays as it is.
QString profilePath(const QString& fileName);

// The settings file object: one profile file, read and written a key at a time.
class ProfileFile {
public:
    explicit ProfileFile(const QString& fileName) : m_fileName(fileName) {}

    QString fileName() const { return m_fileName; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    // The integer conversion of platform/IntConvert.h; the default when the text does not convert.
    std::int32_t readInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;
    // An integer read with the default standing as 1 or 0; true when not 0.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, std::int32_t value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    QString m_fileName;
};

} // namespace platform
