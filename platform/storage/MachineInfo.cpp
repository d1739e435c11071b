// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/MachineInfo.h"

#include "platform/storage/RegularFile.h"

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform::machine {

namespace {

// Enough for any cpuinfo of a real machine; a bigger file is not read.
constexpr qint64 ReadLimit = 4 * 1024 * 1024;

// Every status but Read turns into nullopt, so localMachineHive treats a missing file and an
// unreadable one alike: the value is left out and no error is raised.
std::optional<QByteArray> readSmallFile(const QString& path) {
    RegularFile file = readRegularFile(path, ReadLimit);
    if (file.status != RegularFile::Status::Read)
        return std::nullopt;
    return std::move(file.data);
}

// Finds the entry of the real user id. The pointers in the record lead into `buffer`, so the names
// are copied into QByteArrays before the buffer goes away.
std::optional<PasswdEntry> systemPasswd() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit, and a zero-sized buffer could never be
    // doubled.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    passwd record{};
    passwd* found = nullptr;
    int rc = 0;
    // ERANGE means the buffer was too small. From 16384 bytes it doubles up to 1048576; if that is
    // still too small, `rc` stays ERANGE and the lookup ends below.
    while ((rc = ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found)) == ERANGE &&
           buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    // A user id without an entry is no error to getpwuid_r: it returns 0 and leaves `found` null.
    if (rc != 0 || !found)
        return std::nullopt;
    return PasswdEntry{QByteArray(found->pw_name ? found->pw_name : ""),
                       QByteArray(found->pw_gecos ? found->pw_gecos : "")};
}

} // namespace

// With login "guest" and GECOS "& Account,Room 1", the part before the comma is "& Account" and
// the result is "Guest Account".
QString ownerName(const PasswdEntry& entry) {
    const QString login = QString::fromLocal8Bit(entry.loginName);
    QString name = QString::fromLocal8Bit(entry.gecos).section(QLatin1Char(','), 0, 0).trimmed();
    if (name.contains(QLatin1Char('&')) && !login.isEmpty())
        name.replace(QLatin1Char('&'), login.left(1).toUpper() + login.mid(1));
    return name.isEmpty() ? login : name;
}

std::optional<QString> processorName(const QByteArray& cpuinfo) {
    // The keys by preference; the exact spelling counts, as x86 also has "processor : 0".
    static const QByteArray keys[] = {"model name", "Processor", "cpu model", "cpu"};
    std::optional<QString> found[std::size(keys)];
    for (const QByteArray& line : cpuinfo.split('\n')) {
        // Only the first colon separates, so a value may hold colons of its own.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon).trimmed();
        for (std::size_t i = 0; i < std::size(keys); ++i) {
            // The first value that isn't empty wins for each key; the file repeats its keys for
            // every processor.
            if (found[i] || key != keys[i])
                continue;
            const QString value = QString::fromUtf8(line.mid(colon + 1)).simplified();
            if (!value.isEmpty())
                found[i] = value;
        }
    }
    // The order of `keys` decides here, not the order of lines in the file: a "model name" far
    // down still beats a "cpu" at the top.
    for (const auto& value : found) {
        if (value)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> organizationName(const QByteArray& organizationFile) {
    for (const QByteArray& line : organizationFile.split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

// Builds the hive in memory. Each fact stands alone, so one that can't be found leaves out its own
// value and the others still go in; the CurrentVersion key is made even when it stays empty.
RegistryHive localMachineHive(const Sources& sources) {
    const QString etc = sources.etcDir.isEmpty() ? QStringLiteral("/etc") : sources.etcDir;
    const QString proc = sources.procDir.isEmpty() ? QStringLiteral("/proc") : sources.procDir;

    RegistryHive hive(QStringLiteral("HKEY_LOCAL_MACHINE"));
    const QStringList versionKey{QStringLiteral("SOFTWARE"), QStringLiteral("Microsoft"), QStringLiteral("Windows"),
                                 QStringLiteral("CurrentVersion")};
    hive.createKey(versionKey);
    // A function given in `sources` replaces the system lookup altogether: when it returns
    // nullopt, systemPasswd isn't tried.
    if (const auto entry = sources.passwd ? sources.passwd() : systemPasswd()) {
        const QString owner = ownerName(*entry);
        if (!owner.isEmpty())
            hive.setValue(versionKey, QStringLiteral("RegisteredOwner"), RegistryValue::fromString(owner));
    }
    if (const auto file = readSmallFile(etc + QStringLiteral("/organization"))) {
        if (const auto organization = organizationName(*file))
            hive.setValue(versionKey, QStringLiteral("RegisteredOrganization"),
                          RegistryValue::fromString(*organization));
    }
    if (const auto file = readSmallFile(proc + QStringLiteral("/cpuinfo"))) {
        if (const auto cpu = processorName(*file))
            hive.setValue(
                {QStringLiteral("Enum"), QStringLiteral("Root"), QStringLiteral("*PNP0C01"), QStringLiteral("0000")},
                QStringLiteral("CPU"), RegistryValue::fromString(*cpu));
    }
    return hive;
}

} // namespace platform::machine
