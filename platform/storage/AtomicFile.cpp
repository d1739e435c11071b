// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/AtomicFile.h"

#include "platform/Errors.h"
#include "platform/storage/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A write the disk or a file size limit cut short reads as on a full disk.
QString writeReason(int error) {
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        return QStringLiteral("Not all of it could be written; the disk may be full.");
    return systemReason(error);
}

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray& data, int* error) {
    const char* at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(std::min<qint64>(left, 1 << 30)));
        if (n > 0) {
            at += n;
            left -= n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            *error = n == 0 ? ENOSPC : errno;
            return false;
        }
    }
    return true;
}

// The name a save gives its complete content for the instant before the rename: hidden, and
// carrying the process id, so that a later start can tell a dead save's leftover from a live one.
QString temporaryName(const QString& fileName) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString tag;
    for (int i = 0; i < 6; ++i)
        tag += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return QStringLiteral(".%1.%2.%3.tmp").arg(fileName).arg(::getpid()).arg(tag);
}

// The file a save replaces: a symbolic link's target, as the user made the link to keep it there.
QString saveTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

// Whether the user may write the file `name` in `dir`, as the kernel would let an open for
// writing through, and whether the folder lets its entries be replaced. Root passes every
// mode in the kernel, but a file with no write bit at all is read-only for root as well: its
// owner set that mode to keep the file as it is, and the program honours it for everyone.
QString writeRefusal(int dir, const char* name, const struct stat& old) {
    if (::faccessat(dir, name, W_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EPERM ? QStringLiteral("It is read-only") : systemReason(errno);
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return QStringLiteral("It is read-only");
    if (::faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EPERM ? QStringLiteral("Its folder is read-only") : systemReason(errno);
    return {};
}

// Whether the folder open as `dir` is the settings folder, by the file system's own identity.
bool inSettingsFolder(int dir) {
    struct stat opened {};
    struct stat settings {};
    return ::fstat(dir, &opened) == 0 && ::stat(QFile::encodeName(paths::settingsDir()).constData(), &settings) == 0 &&
           opened.st_dev == settings.st_dev && opened.st_ino == settings.st_ino;
}

} // namespace

QString replaceRefusal(const QString& path) {
    if (QString planted = plantedLinkProblem(path); !planted.isEmpty())
        return planted;
    const QFileInfo target(saveTarget(path));
    Fd dir(::open(QFile::encodeName(target.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return errno == ENOENT ? QStringLiteral("Its folder is not there") : systemReason(errno);
    const QByteArray fileName = QFile::encodeName(target.fileName());
    struct stat old {};
    if (::fstatat(dir.get(), fileName.constData(), &old, 0) != 0) {
        if (errno != ENOENT)
            return systemReason(errno);
        if (::faccessat(dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
            return errno == EACCES || errno == EPERM ? QStringLiteral("Its folder is read-only") : systemReason(errno);
        return {};
    }
    if (!S_ISREG(old.st_mode))
        return notAFile(old.st_mode);
    return writeRefusal(dir.get(), fileName.constData(), old);
}

void writeFileAtomically(const QString& path, const QByteArray& data, const QString& shownName) {
    const QString name = shownName.isEmpty() ? path : shownName;
    const auto fail = [&name](const QString& reason) { throw FileCreateError(name, reason); };

    if (const QString planted = plantedLinkProblem(path); !planted.isEmpty())
        fail(planted);
    const QFileInfo target(saveTarget(path));
    const QByteArray dirName = QFile::encodeName(target.absolutePath());
    const QByteArray fileName = QFile::encodeName(target.fileName());
    Fd dir(::open(dirName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        fail(systemReason(errno));

    // Only a file is replaced: a device, a FIFO or a socket in its place (or at the end of a
    // symbolic link) is not the program's to remove.
    struct stat old {};
    const bool hadOld = ::fstatat(dir.get(), fileName.constData(), &old, 0) == 0;
    if (hadOld && S_ISDIR(old.st_mode))
        fail(systemReason(EISDIR));
    if (hadOld && !S_ISREG(old.st_mode))
        fail(notAFile(old.st_mode));
    // The rename would replace even a file the user may not write: what could not be written in
    // place is not replaced either.
    if (hadOld) {
        if (const QString refusal = writeRefusal(dir.get(), fileName.constData(), old); !refusal.isEmpty())
            fail(refusal);
    }

    // A new file of the settings folder is the user's alone; elsewhere (the history and its
    // volumes, in a folder the user chose) the umask decides, as for any document.
    const mode_t newMode = inSettingsFolder(dir.get()) ? 0600 : 0666;
    // Unnamed until complete: a kill during the write leaves nothing behind.
    Fd file(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, newMode));
    bool named = false;
    QByteArray tempName = QFile::encodeName(temporaryName(target.fileName()));
    if (file.get() < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            fail(systemReason(errno));
        // A file system without unnamed files: a named one, that the next start removes if a
        // kill leaves it.
        file.reset(::openat(dir.get(), tempName.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, newMode));
        if (file.get() < 0)
            fail(systemReason(errno));
        named = true;
    }
    const auto failAndClean = [&](const QString& reason) {
        if (named)
            ::unlinkat(dir.get(), tempName.constData(), 0);
        fail(reason);
    };

    int error = 0;
    if (!writeAll(file.get(), data, &error))
        failAndClean(writeReason(error));
    if (hadOld)
        ::fchmod(file.get(), old.st_mode & 07777);
    if (::fsync(file.get()) != 0)
        failAndClean(writeReason(errno));

    if (!named) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.get());
        if (::linkat(AT_FDCWD, self.constData(), dir.get(), tempName.constData(), AT_SYMLINK_FOLLOW) != 0 &&
            ::linkat(file.get(), "", dir.get(), tempName.constData(), AT_EMPTY_PATH) != 0)
            fail(systemReason(errno));
        named = true;
    }
    // The folder is not synced: a crash may then bring back the old file, whole, and each sync
    // can take seconds on a busy disk, six times over when the settings are written at exit.
    if (::renameat(dir.get(), tempName.constData(), dir.get(), fileName.constData()) != 0)
        failAndClean(systemReason(errno));
}

void appendToFile(const QString& path, const QByteArray& data, const QString& shownName) {
    const QString name = shownName.isEmpty() ? path : shownName;
    if (const QString planted = plantedLinkProblem(path); !planted.isEmpty())
        throw FileCreateError(name, planted);
    const QByteArray encoded = QFile::encodeName(path);
    // A device is not even opened: opening one can have effects of its own.
    struct stat before {};
    if (::stat(encoded.constData(), &before) == 0 && !S_ISREG(before.st_mode))
        throw FileCreateError(name, notAFile(before.st_mode));
    // Not blocking: a FIFO without a reader must not hang the program, and is refused below.
    // Opened first without creating it, so that a failed append knows whether the file is its own.
    const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    Fd file(::open(encoded.constData(), flags));
    bool created = false;
    if (file.get() < 0 && errno == ENOENT) {
        file.reset(::open(encoded.constData(), flags | O_CREAT | O_EXCL, 0600));
        created = file.get() >= 0;
        // A link to a file that is not there yet: its target is made, and it is not ours to remove.
        if (file.get() < 0 && errno == EEXIST)
            file.reset(::open(encoded.constData(), flags | O_CREAT, 0600));
    }
    if (file.get() < 0)
        throw FileCreateError(name, errno == ENXIO ? QStringLiteral("It is a FIFO, not a file") : systemReason(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw FileCreateError(name, systemReason(errno));
    if (!S_ISREG(info.st_mode))
        throw FileCreateError(name, notAFile(info.st_mode));
    int error = 0;
    if (!writeAll(file.get(), data, &error) || ::fsync(file.get()) != 0) {
        const int reason = error ? error : errno;
        // Whole or nothing: a fragment would be glued to the next append's first line.
        if (created)
            ::unlink(encoded.constData());
        else if (::ftruncate(file.get(), info.st_size) == 0)
            ::fsync(file.get());
        throw FileCreateError(name, writeReason(reason));
    }
}

namespace {

// The pid of the save that left `entry` as a temporary of `fileName` (".NAME.PID.XXXXXX.tmp");
// 0 when it is none. Read by hand: a regular expression here, at every start, would bring the
// whole expression engine into the program's memory for this one look.
qint64 temporaryOwner(QStringView entry, const QString& fileName) {
    const QString prefix = QLatin1Char('.') + fileName + QLatin1Char('.');
    const QLatin1String suffix(".tmp");
    if (entry.size() <= prefix.size() + suffix.size() || !entry.startsWith(prefix) || !entry.endsWith(suffix))
        return 0;
    const QStringView middle = entry.sliced(prefix.size(), entry.size() - prefix.size() - suffix.size());
    constexpr qsizetype TagSize = 6;
    if (middle.size() < TagSize + 2 || middle.at(middle.size() - TagSize - 1) != QLatin1Char('.'))
        return 0;
    const auto isAsciiAlnum = [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); };
    const QStringView tag = middle.last(TagSize);
    const QStringView digits = middle.first(middle.size() - TagSize - 1);
    if (!std::all_of(tag.begin(), tag.end(), isAsciiAlnum) || !std::all_of(digits.begin(), digits.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return 0;
    bool ok = false;
    const qint64 pid = digits.toLongLong(&ok);
    return ok && pid > 0 && pid <= std::numeric_limits<pid_t>::max() ? pid : 0;
}

} // namespace

void removeStaleTemporaries(const QString& path) {
    const QFileInfo target(saveTarget(path));
    QDir dir(target.absolutePath());
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : names) {
        const qint64 pid = temporaryOwner(entry, target.fileName());
        if (pid == 0 || pid == ::getpid())
            continue;
        if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
            continue;
        dir.remove(entry);
    }
}

FileCreateError unreadFileRefusal(const QString& path, QString reason) {
    if (!reason.isEmpty())
        reason[0] = reason.at(0).toLower();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return FileCreateError(path, QStringLiteral("It is left as it is, because its lines could not be read: %1. The new "
                                                "lines are kept until it can be read.")
                                     .arg(reason));
}

} // namespace platform
