// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/ProcessIdentity.h"

#include "platform/storage/RegularFile.h"

#include <QList>
#include <QString>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {

namespace {

QByteArray startTimeOf(std::int64_t pid) {
    const RegularFile stat = readRegularFile(QStringLiteral("/proc/%1/stat").arg(pid), 4096);
    if (stat.status != RegularFile::Status::Read)
        return {};
    // The command name in parentheses may hold blanks and parentheses: count from the last ')'.
    const qsizetype close = stat.data.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.data.mid(close + 2).split(' ');
    // Fields from the third on; the start time is the 22nd.
    constexpr int StartTimeField = 22 - 3;
    return fields.size() > StartTimeField ? fields.at(StartTimeField).trimmed() : QByteArray();
}

} // namespace

ProcessIdentity currentProcess() {
    const std::int64_t pid = ::getpid();
    return {pid, startTimeOf(pid)};
}

ProcessIdentity processIdentity(std::int64_t pid) {
    return {pid, startTimeOf(pid)};
}

bool processRunning(const ProcessIdentity& who) {
    if (who.pid <= 0 || who.pid > 0x7fffffff)
        return false;
    if (::kill(pid_t(who.pid), 0) != 0 && errno != EPERM)
        return false;
    const QByteArray start = startTimeOf(who.pid);
    // Without /proc the pid is all there is to go by.
    return start.isEmpty() || start == who.startTime;
}

QByteArray bootId() {
    const RegularFile id = readRegularFile(QStringLiteral("/proc/sys/kernel/random/boot_id"), 128);
    return id.status == RegularFile::Status::Read ? id.data.trimmed() : QByteArray();
}

} // namespace platform
