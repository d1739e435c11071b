// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which process wrote a file: its pid alone may have been given to another process since, so the
// moment the process started (in clock ticks after boot, as the kernel tells it) goes with it.

#include <QByteArray>

#include <cstdint>

namespace platform {

struct ProcessIdentity {
    std::int64_t pid = 0;
    QByteArray startTime; // field 22 of /proc/PID/stat; empty when unknown
    bool operator==(const ProcessIdentity&) const = default;
};

ProcessIdentity currentProcess();

// The process `pid` names now, with its start; its start is empty when it is not there.
ProcessIdentity processIdentity(std::int64_t pid);

// Whether the process `who` names is running now: the pid exists and started at that moment.
bool processRunning(const ProcessIdentity& who);

// The kernel's name of the machine's current boot (/proc/sys/kernel/random/boot_id), which tells
// a boot clock's reading of this boot from one of an earlier boot; empty when unknown.
QByteArray bootId();

} // namespace platform
