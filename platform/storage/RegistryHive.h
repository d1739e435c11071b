// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One registry hive as a text document, close to a registry export: key headers, each followed
// by the lines of its values (their text form is in RegistryValue.h):
//
//     [HKEY_CURRENT_USER\Tavq001\Identification]
//     "Total"="3723"
//
// Lines starting with ";" or "#" are comments. Key and value names compare without regard to
// case and keep the spelling they were first written with. Every line the hive does not change
// (comments, keys of other roots, lines it cannot read) is written back byte for byte.

#include "platform/storage/RegistryValue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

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
        QByteArray text;     // its lines as read, each with its own line end
        bool ours = false;   // Header: a well-formed key of our root
        QStringList path;    // Header
        QString name;        // Value
        RegistryValue value; // Value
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
