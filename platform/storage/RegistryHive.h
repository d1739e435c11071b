// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One registry hive as a text document, close to a registry export:
//
//     [HKEY_CURRENT_USER\Tavq001\Identification]
//     "Total"="3723"
//     "Path"=expand:"%HOME%/x"
//     "Count"=dword:0000000a
//     "Blob"=hex:01,02
//     "List"=hex(7):41,00,00,00,00,00
//
// Lines starting with ";" or "#" are comments. Inside quotes "\" and """ are written "\\" and
// "\""; a string holding a line break or a NUL is written as UTF-16LE bytes in the hex(1) or
// hex(2) form instead. Key and value names compare without regard to case and keep the spelling
// they were first written with. Every line the hive does not change (comments, keys of other
// roots, lines it cannot read) is written back byte for byte.

#include "platform/storage/Registry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace platform {

// A value as the registry holds it: its type and its bytes (strings in UTF-16LE, a DWORD in
// little-endian order).
struct RegistryValue {
    ValueType type = ValueType::None;
    QByteArray data;

    static RegistryValue fromString(const QString& text, ValueType type = ValueType::String);
    static RegistryValue fromDWord(std::uint32_t number);
    static RegistryValue fromBinary(const QByteArray& bytes);

    bool isString() const { return type == ValueType::String || type == ValueType::ExpandString; }
    // The text of a string value, one terminating NUL (if any) left out.
    QString text() const;

    friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

class RegistryHive {
public:
    // `rootName` is the first part of every key header, e.g. "HKEY_CURRENT_USER".
    explicit RegistryHive(const QString& rootName);

    // Reads the document; it never fails: what cannot be read is kept as text and ignored.
    static RegistryHive parse(const QByteArray& document, const QString& rootName);
    // The document again. A hive made from nothing starts with a comment saying what it is.
    QByteArray serialise() const;

    QString rootName() const { return m_rootName; }

    // A key exists when it has a header of its own or a key below it does; the root always
    // exists. Returns the names as spelled in the hive.
    std::optional<QStringList> findKey(const QStringList& path) const;
    bool keyExists(const QStringList& path) const { return findKey(path).has_value(); }
    // Adds a header for every missing key on the path; true when the document changed.
    bool createKey(const QStringList& path);

    std::optional<RegistryValue> value(const QStringList& key, const QString& name) const;
    // Replaces the value where it stands or adds it at the end of its key (creating the key).
    void setValue(const QStringList& key, const QString& name, const RegistryValue& value);

    // A key name has 1 to 255 characters, no "\" and no control character.
    static bool isValidKeyName(const QString& name);
    // A value name may be empty (the key's default value) but holds no line break or NUL.
    static bool isValidValueName(const QString& name);

private:
    struct Entry {
        enum class Kind { Other, Header, Value };
        Kind kind = Kind::Other;
        QList<QByteArray> lines; // as read, each with its own line end
        bool ours = false;       // Header: a well-formed key of our root
        QStringList path;        // Header
        QString name;            // Value
        RegistryValue value;     // Value
    };

    // The header entry each entry falls under, -1 before the first header or under one that
    // is not ours.
    QList<qsizetype> owners() const;
    void insertEntries(qsizetype at, const QList<Entry>& entries);
    qsizetype placeForNewKey(const QStringList& path) const;
    void addHeader(const QStringList& path);

    QString m_rootName;
    QList<Entry> m_entries;
};

} // namespace platform
