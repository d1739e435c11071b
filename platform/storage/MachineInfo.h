// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// HKEY_LOCAL_MACHINE as made from the system, read afresh each time:
//   \SOFTWARE\Microsoft\Windows\CurrentVersion  "RegisteredOwner", "RegisteredOrganization"
//   \Enum\Root\*PNP0C01\0000                    "CPU" (the key is there only when the model is known)

#include "platform/storage/RegistryHive.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform::machine {

struct PasswdEntry {
    QByteArray loginName;
    QByteArray gecos;
};

// The user's full name: the GECOS field up to its first comma ("&" standing for the login name
// with a capital), else the login name.
QString ownerName(const PasswdEntry& entry);
// The processor's model from the text of /proc/cpuinfo: "model name", else "Processor",
// "cpu model" or "cpu", as the architectures name it.
std::optional<QString> processorName(const QByteArray& cpuinfo);
// The first line of /etc/organization, blanks around it removed; nothing when it is empty.
std::optional<QString> organizationName(const QByteArray& organizationFile);

RegistryHive localMachineHive();

// Test seams: where "/etc" and "/proc" are (empty: the real ones) and how the password
// database entry of the running user is found (nullptr: getpwuid_r).
using PasswdLookup = std::optional<PasswdEntry> (*)();
void setSystemRoots(const QString& etcDir, const QString& procDir);
void setPasswdLookup(PasswdLookup lookup);

} // namespace platform::machine
