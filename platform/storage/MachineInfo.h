// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// HKEY_LOCAL_MACHINE as made from the system, read afresh each time:
//   \SOFTWARE\Microsoft\Windows\CurrentVersion  "RegisteredOwner", "RegisteredOrganization"
//   \Enum\Root\*PNP0C01\0000                    "CPU" (the key is there only when the model is known)

#include "platform/storage/RegistryHive.h"

#include <QByteArray>
#include <QString>

#include <functional>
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

// Where the facts are read: the folders standing for "/etc" and "/proc" (empty: the real ones)
// and how the running user's password database entry is found (empty: getpwuid_r).
struct Sources {
    QString etcDir;
    QString procDir;
    std::function<std::optional<PasswdEntry>()> passwd;
};

RegistryHive localMachineHive(const Sources& sources = {});

} // namespace platform::machine
