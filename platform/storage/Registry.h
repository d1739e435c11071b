// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The registry the monitor keeps its running total in. HKEY_CURRENT_USER is a human-readable
// text file in the settings directory ("registry.txt"), read afresh at every open and replaced
// atomically at every write; HKEY_LOCAL_MACHINE is a read-only view made from the system.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct RegistryValue;
namespace machine {
struct Sources;
}

enum class RootKey { CurrentUser, LocalMachine };

enum class ValueType : std::uint32_t { None = 0, String = 1, ExpandString = 2, Binary = 3, DWord = 4 };

// The file behind HKEY_CURRENT_USER.
QString userHivePath();

// One object per use, like the toolkit's registry object: open a key, read or write its values,
// close it. Paths use "\" between key names; a leading "\" makes the path absolute (from the
// root), otherwise it is relative to the key open now.
class Registry {
public:
    explicit Registry(RootKey root = RootKey::CurrentUser);
    // HKEY_LOCAL_MACHINE is made from these; the other root ignores them.
    Registry(RootKey root, const machine::Sources& machine);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    // True when the key is open afterwards. With canCreate the key and its parents are created
    // (and written to the hive) when missing; HKEY_LOCAL_MACHINE never creates.
    // Raises RegistryError naming the hive file when a needed write fails.
    bool openKey(const QString& path, bool canCreate);
    void closeKey();
    bool keyExists(const QString& path);

    bool valueExists(const QString& name);
    ValueType valueType(const QString& name);
    // The text of a string value; empty when the value is missing. Raises RegistryError for a
    // value of another type.
    QString readString(const QString& name);
    // The value as the hive holds it, of any type; nullopt when it is missing.
    std::optional<RegistryValue> readValue(const QString& name);
    // Writes a string value (REG_SZ) in the open key, replacing the old one; raises RegistryError
    // naming the hive file and the reason when the write fails.
    void writeString(const QString& name, const QString& value);

    QString currentPath() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Several values of HKEY_CURRENT_USER changed together with one read and one write of its file
// (a connection's end keeps the total and, beside it, a total it could not read): the hive is
// read when the edit is made and written whole, atomically, by commit().
class RegistryEdit {
public:
    RegistryEdit();
    ~RegistryEdit();
    RegistryEdit(const RegistryEdit&) = delete;
    RegistryEdit& operator=(const RegistryEdit&) = delete;

    // `key` is the names from the root, as Registry's absolute paths without the "\".
    std::optional<RegistryValue> value(const QStringList& key, const QString& name) const;
    // Creates the key and its parents where missing.
    void setString(const QStringList& key, const QString& name, const QString& value);
    // Raises RegistryError naming `what` (e.g. "Failed to set data for 'Total'"), the hive file and
    // the reason; a hive that could not be read is left as it is.
    void commit(const QString& what);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
