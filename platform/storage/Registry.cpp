// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/Registry.h"

#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/MachineInfo.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegistryHive.h"

namespace platform {

namespace {

const QString CurrentUserRoot = QStringLiteral("HKEY_CURRENT_USER");
// The hive holds a few keys; a file past this is not read, rather than filling the memory.
constexpr qint64 MaxHiveBytes = 64 * 1024 * 1024;

// The hive and the read failure travel together, so a read can go on with an empty hive while a
// write looks at the problem first and stops.
struct LoadedHive {
    RegistryHive hive;
    // Empty when the file was read or is not there; otherwise why it could not be read.
    QString problem;
};

LoadedHive loadUserHive() {
    const RegularFile file = readRegularFile(userHivePath(), MaxHiveBytes);
    switch (file.status) {
    case RegularFile::Status::Read:
        return {RegistryHive::parse(file.data, CurrentUserRoot), {}};
    case RegularFile::Status::Unreadable:
        // Reads then find no keys and fall back as if nothing were stored; the problem kept beside
        // the empty hive is what makes refuseUnreadable stop a write.
        return {RegistryHive(CurrentUserRoot), file.problem};
    case RegularFile::Status::Missing:
        break;
    }
    // A missing file is no problem: the empty hive may be saved, and that first save creates the
    // file.
    return {RegistryHive(CurrentUserRoot), {}};
}

// `what` says which call failed, e.g. "Failed to set data for 'Total'".
void saveUserHive(const RegistryHive& hive, const QString& what) {
    const QString path = userHivePath();
    try {
        // The folder must be there first, since writeFileAtomically refuses a path whose folder is
        // missing.
        paths::ensureSettingsDir();
        writeFileAtomically(path, hive.serialise());
    } catch (const Error& error) {
        throw RegistryError(QStringLiteral("%1 in \"%2\". %3").arg(what, path, error.message()));
    }
}

// A file we could not read must not be replaced by one that lacks its keys.
void refuseUnreadable(const LoadedHive& loaded, const QString& what) {
    if (loaded.problem.isEmpty())
        return;
    throw RegistryError(QStringLiteral("%1 in \"%2\". The file cannot be read and is left as it is. %3")
                            .arg(what, userHivePath(), asSentence(loaded.problem)));
}

} // namespace

QString userHivePath() {
    return paths::settingsFile(QStringLiteral("registry.txt"));
}

// No hive is kept between calls: each one loads it afresh through load(), so only the position in
// the tree lasts, as a list of key names.
struct Registry::Private {
    RootKey root;
    machine::Sources machine;
    QStringList current; // as spelled in the hive; empty for the root

    LoadedHive load() const {
        if (root == RootKey::LocalMachine)
            return {machine::localMachineHive(machine), {}};
        return loadUserHive();
    }

    // A leading backslash starts from the root, anything else from the current key. With the
    // current key at Software, "A\B" gives Software, A, B, while "\A\B" gives A, B. One invalid
    // name voids the whole path.
    std::optional<QStringList> resolve(const QString& path) const {
        QStringList result = path.startsWith(QLatin1Char('\\')) ? QStringList() : current;
        // Doubled or trailing backslashes add no empty names, and an empty path stands for the
        // current key itself.
        for (const QString& name : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
            if (!RegistryHive::isValidKeyName(name))
                return std::nullopt;
            result.append(name);
        }
        return result;
    }
};

Registry::Registry(RootKey root) : d(std::make_unique<Private>(Private{root, {}, {}})) {}

Registry::Registry(RootKey root, const machine::Sources& machine)
    : d(std::make_unique<Private>(Private{root, machine, {}})) {}

Registry::~Registry() = default;

// The current key moves only on success: a false return or a raised error leaves it where it was.
bool Registry::openKey(const QString& path, bool canCreate) {
    const auto target = d->resolve(path);
    if (!target)
        return false;
    LoadedHive loaded = d->load();
    if (const auto found = loaded.hive.findKey(*target)) {
        d->current = *found;
        return true;
    }
    if (!canCreate || d->root == RootKey::LocalMachine)
        return false;
    const QString what = QStringLiteral("Failed to create key '%1'").arg(path);
    // This must come before the save: after a failed read the hive is empty, and saving it would
    // wipe the keys in the file.
    refuseUnreadable(loaded, what);
    loaded.hive.createKey(*target);
    saveUserHive(loaded.hive, what);
    // Looked up again to take the names as the hive spells them; the requested path serves if the
    // lookup finds nothing.
    d->current = loaded.hive.findKey(*target).value_or(*target);
    return true;
}

void Registry::closeKey() {
    // Goes back to the root; there is nothing to flush, as each write has already been saved.
    d->current.clear();
}

bool Registry::keyExists(const QString& path) {
    const auto target = d->resolve(path);
    return target && d->load().hive.keyExists(*target);
}

bool Registry::valueExists(const QString& name) {
    return d->load().hive.value(d->current, name).has_value();
}

ValueType Registry::valueType(const QString& name) {
    const auto value = d->load().hive.value(d->current, name);
    return value ? value->type : ValueType::None;
}

std::optional<RegistryValue> Registry::readValue(const QString& name) {
    return d->load().hive.value(d->current, name);
}

QString Registry::readString(const QString& name) {
    const auto value = d->load().hive.value(d->current, name);
    // A missing value reads as empty text, just like a stored empty one; valueExists tells them
    // apart.
    if (!value)
        return {};
    if (!value->isString())
        throw RegistryError(
            QStringLiteral("Invalid data type for '%1' in \"%2\". It is not a text value.")
                .arg(name, d->root == RootKey::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : userHivePath()));
    return value->text();
}

void Registry::writeString(const QString& name, const QString& value) {
    const QString what = QStringLiteral("Failed to set data for '%1'").arg(name);
    // Both checks come before the load, so a refused write touches no file.
    if (d->root == RootKey::LocalMachine)
        throw RegistryError(what + QStringLiteral(". HKEY_LOCAL_MACHINE is read-only."));
    if (!RegistryHive::isValidValueName(name))
        throw RegistryError(what + QStringLiteral(". A value name cannot hold a line break or a NUL."));
    LoadedHive loaded = d->load();
    refuseUnreadable(loaded, what);
    // A key removed from the file since it was opened is made again.
    loaded.hive.setValue(d->current, name, RegistryValue::fromString(value));
    saveUserHive(loaded.hive, what);
}

QString Registry::currentPath() const {
    return d->current.join(QLatin1Char('\\'));
}

// Unlike Registry, this loads the user hive once, at construction, and works on that copy, so
// several changes cost one read and one save.
struct RegistryEdit::Private {
    LoadedHive loaded = loadUserHive();
};

RegistryEdit::RegistryEdit() : d(std::make_unique<Private>()) {}

RegistryEdit::~RegistryEdit() = default;

std::optional<RegistryValue> RegistryEdit::value(const QStringList& key, const QString& name) const {
    return d->loaded.hive.value(key, name);
}

// Changes the copy in memory only: value() sees it at once, the file not before commit(), and
// without a commit it is lost with the object.
void RegistryEdit::setString(const QStringList& key, const QString& name, const QString& value) {
    d->loaded.hive.setValue(key, name, RegistryValue::fromString(value));
}

void RegistryEdit::commit(const QString& what) {
    // The problem tested is the one met at construction; a file that has become readable since is
    // still refused, because the copy lacks its keys.
    refuseUnreadable(d->loaded, what);
    saveUserHive(d->loaded.hive, what);
}

} // namespace platform
