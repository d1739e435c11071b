// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/InstanceLock.h"

#include "platform/Errors.h"
#include "platform/storage/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

flock wholeFile(short type) {
    flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::acquire(const QString& path) {
    std::unique_ptr<InstanceLock> lock(new InstanceLock(path));
    const QByteArray name = QFile::encodeName(path);
    auto unavailable = [&lock, &path](const QString& reason) {
        lock->m_status = Status::Unavailable;
        lock->m_problem = QStringLiteral("Cannot lock file \"%1\". %2").arg(path, asSentence(reason));
        return std::move(lock);
    };
    // A holder that ends in order removes the file while it holds the lock; one that opened the
    // old file just before may then lock a file that is no longer there, so the lock counts only
    // on the file that stands at the path. A few tries cover such a race.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0)
            return unavailable(errno == ELOOP ? QStringLiteral("It is a symbolic link") : systemReason(errno));
        struct stat opened = {};
        if (::fstat(fd, &opened) != 0) {
            const int error = errno;
            ::close(fd);
            return unavailable(systemReason(error));
        }
        if (!S_ISREG(opened.st_mode)) {
            ::close(fd);
            return unavailable(notAFile(opened.st_mode));
        }
        flock want = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &want) != 0) {
            const int error = errno;
            if (error != EACCES && error != EAGAIN) {
                ::close(fd);
                return unavailable(systemReason(error));
            }
            flock other = wholeFile(F_WRLCK);
            const bool told = ::fcntl(fd, F_GETLK, &other) == 0 && other.l_type != F_UNLCK;
            ::close(fd);
            if (!told)
                continue; // let go in between: try again
            lock->m_status = Status::HeldByOther;
            lock->m_holder = other.l_pid;
            return lock;
        }
        struct stat standing = {};
        if (::stat(name.constData(), &standing) != 0 || standing.st_ino != opened.st_ino ||
            standing.st_dev != opened.st_dev) {
            ::close(fd);
            continue;
        }
        lock->m_fd = fd;
        lock->m_status = Status::Held;
        return lock;
    }
    return unavailable(QStringLiteral("It was replaced again and again while it was being locked"));
}

InstanceLock::~InstanceLock() {
    if (m_fd < 0)
        return;
    // Removed while still held, so that no process locks it in between and takes it for free;
    // and only when it is still the file that was locked.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat held = {};
    struct stat standing = {};
    if (::fstat(m_fd, &held) == 0 && ::lstat(name.constData(), &standing) == 0 && held.st_ino == standing.st_ino &&
        held.st_dev == standing.st_dev)
        ::unlink(name.constData());
    ::close(m_fd);
}

} // namespace platform
