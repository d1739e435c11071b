// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/AtomicFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

void writeFileAtomically(const QString& path, const QByteArray& data, const QString& shownName) {
    const QString name = shownName.isEmpty() ? path : shownName;
    QSaveFile file(path);
    // Never fall back to writing in place: that is what leaves a half-written file behind.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a write cut short by a full disk shows in the count: a buffered
    // flush lets the short write pass and the commit would then keep a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileCreateError(name, file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.error() == QFileDevice::NoError
                                   ? QStringLiteral("Not all of it could be written; the disk may be full.")
                                   : file.errorString();
        file.cancelWriting();
        throw FileCreateError(name, reason);
    }
    if (!file.commit())
        throw FileCreateError(name, file.errorString());
}

QByteArray readWholeFile(const QString& path, const QString& shownName) {
    const QString name = shownName.isEmpty() ? path : shownName;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileOpenError(name, file.errorString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileOpenError(name, file.errorString());
    return data;
}

RegularFile readRegularFile(const QString& path, qint64 maxBytes) {
    const auto reason = [](int error) { return QString::fromLocal8Bit(std::strerror(error)); };
    const auto tooLarge = [maxBytes] { return QStringLiteral("Larger than %1 bytes").arg(maxBytes); };
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return {RegularFile::Status::Unreadable, {}, reason(errno)};
    }
    RegularFile result{RegularFile::Status::Read, {}, {}};
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        result.problem = reason(errno);
    } else if (!S_ISREG(info.st_mode)) {
        result.problem = S_ISDIR(info.st_mode) ? reason(EISDIR) : QStringLiteral("Not a regular file");
    } else if (info.st_size > maxBytes) {
        result.problem = tooLarge();
    } else {
        // The size is only a hint: the file may grow while it is read, and /proc files show none.
        char buffer[16384];
        for (;;) {
            const qint64 room = maxBytes - result.data.size();
            const ssize_t n = ::read(fd, buffer, room < qint64(sizeof buffer) ? size_t(room) + 1 : sizeof buffer);
            if (n > 0) {
                if (n > room) {
                    result.problem = tooLarge();
                    break;
                }
                result.data.append(buffer, n);
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                result.problem = reason(errno);
                break;
            }
        }
    }
    ::close(fd);
    if (!result.problem.isEmpty()) {
        result.status = RegularFile::Status::Unreadable;
        result.data.clear();
    }
    return result;
}

} // namespace platform
