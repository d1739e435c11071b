// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a process under test has read, from /proc/PID/io: a whole read of a file shows in it, so a
// test can tell that the program has read its files and is done with them.

#include "support/Wait.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// The bytes `pid` has read so far; -1 when that cannot be learnt.
inline qint64 bytesRead(qint64 pid) {
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// True once `pid` has read at least `atLeast` bytes and then nothing for a while.
inline bool readAndSettled(qint64 pid, qint64 atLeast, int timeoutMs) {
    qint64 last = -1;
    return waitFor(
        [&] {
            const qint64 now = bytesRead(pid);
            const bool settled = now >= atLeast && now == last;
            last = now;
            return settled;
        },
        timeoutMs);
}
