// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MachineZone.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Gives the calling thread its own view of /etc and then points /etc/localtime there at a chosen
// zone. enter() has to succeed before set() is called, since set() doesn't check and would
// otherwise replace the link in the /etc the thread already sees. Failures come back as false with
// a reason, which failed() builds from errno, so it must run directly after the call that went
// wrong.
bool failed(QString* why, const char* what) {
    *why = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

} // namespace

namespace MachineZone {

bool enter(QString* why) {
    if (::geteuid() != 0) {
        *why = QStringLiteral("a private /etc needs root");
        return false;
    }
    if (::unshare(CLONE_NEWNS) != 0)
        return failed(why, "unshare(CLONE_NEWNS)");
    // Nothing mounted here may reach the machine's own mounts.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return failed(why, "mount(MS_PRIVATE)");
    if (::mount("tmpfs", "/etc", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return failed(why, "mount(tmpfs, /etc)");
    return true;
}

bool set(const QByteArray& zone, QString* why) {
    const QByteArray target = "/usr/share/zoneinfo/" + zone;
    if (!QFile::exists(QString::fromLocal8Bit(target))) {
        *why = QStringLiteral("%1 is not installed (tzdata)").arg(QString::fromLocal8Bit(target));
        return false;
    }
    ::unlink("/etc/.localtime.new");
    // symlink() doesn't look at its target, hence the earlier check that the zone exists.
    if (::symlink(target.constData(), "/etc/.localtime.new") != 0)
        return failed(why, "symlink(/etc/.localtime.new)");
    if (::rename("/etc/.localtime.new", "/etc/localtime") != 0)
        return failed(why, "rename(/etc/localtime)");
    return true;
}

} // namespace MachineZone
