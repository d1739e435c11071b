// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/RegularFile.h"

#include "platform/Errors.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString notAFile(unsigned mode) {
    const char* what = nullptr;
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        what = "a FIFO";
    else if (S_ISSOCK(mode))
        what = "a socket";
    else if (S_ISCHR(mode))
        what = "a character device";
    else if (S_ISBLK(mode))
        what = "a block device";
    else if (S_ISDIR(mode))
        what = "a folder";
    else
        return QStringLiteral("It is not a regular file");
    return QStringLiteral("It is %1, not a file").arg(QLatin1String(what));
}

namespace {

QString sizeText(qint64 bytes) {
    constexpr qint64 MiB = 1024 * 1024;
    if (bytes >= 1024 * MiB && bytes % (1024 * MiB) == 0)
        return QStringLiteral("%1 GiB").arg(bytes / (1024 * MiB));
    if (bytes >= MiB && bytes % MiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / MiB);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

QString plantedLinkProblem(const QString& path) {
    // The kernel's protected_symlinks rule, kept where the kernel does not keep it (the save reads
    // the link and renames over its target itself): in a sticky folder that everyone may write
    // to, only the user's own links and the folder owner's are followed, so that nobody can make
    // the program rewrite a file of that person's choosing. Every link of a chain is asked.
    QString at = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        struct stat link {};
        if (::lstat(QFile::encodeName(at).constData(), &link) != 0 || !S_ISLNK(link.st_mode))
            return {};
        const QFileInfo info(at);
        struct stat dir {};
        if (::stat(QFile::encodeName(info.absolutePath()).constData(), &dir) != 0)
            return {};
        const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
        if (shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid)
            return QStringLiteral("It is a symbolic link that another user made in a folder that everyone may "
                                  "write to, and is not followed");
        const QString target = info.symLinkTarget();
        if (target.isEmpty())
            return {};
        at = target;
    }
    return {};
}

namespace {

RegularFile readRegular(const QString& path, qint64 maxBytes, qint64 headBytes) {
    const QByteArray name = QFile::encodeName(path);
    const auto unreadable = [](const QString& problem) {
        return RegularFile{RegularFile::Status::Unreadable, {}, problem};
    };
    const auto tooLarge = [maxBytes] {
        return QStringLiteral("It is larger than %1, the most that is read").arg(sizeText(maxBytes));
    };

    // A link another user planted is not read, as it is not written: its target's text would be
    // shown, or taken for the program's own.
    if (const QString planted = plantedLinkProblem(path); !planted.isEmpty())
        return unreadable(planted);
    // Looked at before it is opened: opening a device can have effects of its own (a modem's
    // line, a tape), even without blocking.
    struct stat info {};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return unreadable(systemReason(errno));
    }
    if (const QString what = notAFile(info.st_mode); !what.isEmpty())
        return unreadable(what);

    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        return unreadable(systemReason(errno));
    }
    RegularFile result{RegularFile::Status::Read, {}, {}};
    // Asked again of what was opened: the name may have been given to something else meanwhile.
    if (::fstat(fd, &info) != 0) {
        result.problem = systemReason(errno);
    } else if (const QString what = notAFile(info.st_mode); !what.isEmpty()) {
        result.problem = what;
    } else if (info.st_size > maxBytes) {
        result.problem = tooLarge();
    } else {
        // The size is only a hint: the file may grow while it is read, and /proc files show none.
        // Read straight into the buffer, one byte more than allowed to tell a file at the ceiling
        // from one above it; the size the file claims is taken up to 1 GiB, what is read decides.
        const qint64 ceiling = maxBytes < std::numeric_limits<qint64>::max() ? maxBytes + 1 : maxBytes;
        QByteArray& data = result.data;
        qsizetype used = 0;
        data.resize(qsizetype(std::min<qint64>({qint64(info.st_size) + 1, ceiling, (qint64(1) << 30) + 1, headBytes})));
        while (used < headBytes) {
            if (used == data.size())
                data.resize(qsizetype(std::min<qint64>({qint64(used) * 2 + 65536, ceiling, headBytes})));
            const ssize_t n = ::read(fd, data.data() + used, size_t(std::min<qsizetype>(data.size() - used, 1 << 30)));
            if (n > 0) {
                used += n;
                if (used > maxBytes) {
                    result.problem = tooLarge();
                    break;
                }
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                result.problem = systemReason(errno);
                break;
            }
        }
        data.truncate(used);
    }
    ::close(fd);
    if (!result.problem.isEmpty())
        return unreadable(result.problem);
    return result;
}

} // namespace

RegularFile readRegularFile(const QString& path, qint64 maxBytes) {
    return readRegular(path, maxBytes, std::numeric_limits<qint64>::max());
}

RegularFile readRegularFileHead(const QString& path, qint64 maxBytes, qint64 headBytes) {
    return readRegular(path, maxBytes, std::max<qint64>(headBytes, 1));
}

MappedRegularFile mapRegularFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (plantedLinkProblem(path).isEmpty() && ::stat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size > 0 && info.st_size <= maxBytes) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd >= 0) {
            struct stat opened {};
            void* address = MAP_FAILED;
            // Asked again of what was opened: the name may have been given to something else meanwhile.
            if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size > 0 &&
                opened.st_size <= maxBytes)
                address = ::mmap(nullptr, size_t(opened.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            ::close(fd);
            // The pages are mapped by whoever reads them first, a report's threads each their own
            // part at once, rather than all of them here before anyone may start; the reading
            // ahead of what is not cached yet starts now.
            if (address != MAP_FAILED)
                ::madvise(address, size_t(opened.st_size), MADV_WILLNEED);
            if (address != MAP_FAILED) {
                MappedRegularFile file;
                file.status = RegularFile::Status::Read;
                const size_t size = size_t(opened.st_size);
                file.mapping = std::shared_ptr<const void>(
                    address, [size](const void* at) { ::munmap(const_cast<void*>(at), size); });
                file.data = QByteArray::fromRawData(static_cast<const char*>(address), qsizetype(size));
                return file;
            }
        }
    }
    // Everything else (missing, empty, not a file, too large, or not to be mapped) as a read tells it.
    MappedRegularFile file;
    static_cast<RegularFile&>(file) = readRegularFile(path, maxBytes);
    return file;
}

QByteArray readWholeFile(const QString& path, const QString& shownName, qint64 maxBytes) {
    RegularFile file = readRegularFile(path, maxBytes);
    switch (file.status) {
    case RegularFile::Status::Read:
        return std::move(file.data);
    case RegularFile::Status::Missing:
        throw FileOpenError(shownName.isEmpty() ? path : shownName, systemReason(ENOENT));
    case RegularFile::Status::Unreadable:
        break;
    }
    throw FileOpenError(shownName.isEmpty() ? path : shownName, file.problem);
}

} // namespace platform
