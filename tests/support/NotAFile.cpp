// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/NotAFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Puts something other than a regular file at a path, and gives the phrase an error uses for it.
// Each case leaves its system call's result in `rc`, and the shared end turns a failure into a
// reason built from `errno`, so nothing may disturb `errno` in between. A socket path that is too
// long has no `errno`, so it writes its own reason and returns early.
bool makeSpecialFile(const QString& path, SpecialKind kind, QString* why) {
    const QByteArray name = QFile::encodeName(path);
    // Starts as a failure, so that a case which breaks out before its last call, as when socket()
    // fails, is still reported.
    int rc = -1;
    switch (kind) {
    case SpecialKind::Fifo:
        rc = ::mkfifo(name.constData(), 0600);
        break;
    case SpecialKind::Folder:
        rc = ::mkdir(name.constData(), 0700);
        break;
    case SpecialKind::LinkToDevZero: {
        // Root links to a node of its own, beside, so that a save that wrongly replaced what the
        // link points to could never take the machine's /dev/zero.
        QByteArray target = "/dev/zero";
        if (::geteuid() == 0) {
            // For a path /tmp/t/history the node is /tmp/t/.zero-device-history.
            const QByteArray own = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.zero-device-" +
                                   QFile::encodeName(QFileInfo(path).fileName());
            // Character device 1:5 is the zero device on Linux. When the node cannot be made, the
            // target stays /dev/zero.
            if (::mknod(own.constData(), S_IFCHR | 0666, ::makedev(1, 5)) == 0)
                target = own;
        }
        rc = ::symlink(target.constData(), name.constData());
        break;
    }
    case SpecialKind::Socket: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Equality is refused too: the name needs one byte more for its closing zero, which the
        // zeroed `address` supplies.
        if (size_t(name.size()) >= sizeof address.sun_path) {
            *why = QStringLiteral("socket path too long: %1").arg(path);
            return false;
        }
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        // The socket's file stays after the socket is closed; nobody listens behind it.
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const int error = errno;
        ::close(fd);
        // close() may change `errno`, and the message below must tell why bind() failed.
        errno = error;
        break;
    }
    }
    if (rc != 0)
        *why = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return rc == 0;
}

QString specialKindText(SpecialKind kind) {
    switch (kind) {
    case SpecialKind::Fifo:
        return QStringLiteral("is a FIFO, not a file");
    case SpecialKind::Folder:
        return QStringLiteral("is a folder, not a file");
    // Names the device and not the link, as that is what an open through the link reaches.
    case SpecialKind::LinkToDevZero:
        return QStringLiteral("is a character device, not a file");
    case SpecialKind::Socket:
        return QStringLiteral("is a socket, not a file");
    }
    return {};
}
