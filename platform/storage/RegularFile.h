// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading a file the user may have put anything in the place of. Every file the program reads
// goes through here: a FIFO, a socket or a device is never opened for reading (a FIFO would
// block until someone writes to it, /dev/zero never ends), and a file larger than the reader's
// ceiling is refused before it is read.

#include <QByteArray>
#include <QString>

#include <limits>
#include <memory>

namespace platform {

struct RegularFile {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    QByteArray data; // Read: the whole content
    QString problem; // Unreadable: what stands there instead ("It is a FIFO, not a file") or the system's reason
};

// What stands in the place of a file of this mode, as a reason ("It is a FIFO, not a file");
// empty for a regular file.
QString notAFile(unsigned mode);

// Why the symbolic link at `path` is not followed, for reading or writing: another user made it
// in a sticky folder that everyone may write to (the kernel's protected_symlinks rule, which the
// kernel applies to opens only where the system enables it); empty when it is no such link.
QString plantedLinkProblem(const QString& path);

// Reads a regular file whole without ever waiting; a planted link (plantedLinkProblem) is
// unreadable. Missing means neither the file nor its
// folder is there.
RegularFile readRegularFile(const QString& path, qint64 maxBytes = std::numeric_limits<qint64>::max());

// The same, but only the first `headBytes` bytes are read (fewer when the file is shorter): the
// file is checked as a whole read would check it, and its beginning is all that is looked at.
RegularFile readRegularFileHead(const QString& path, qint64 maxBytes, qint64 headBytes);

// The same, raising FileOpenError naming `shownName` (the path when empty) and the reason for a
// file that is missing or cannot be read.
QByteArray readWholeFile(const QString& path, const QString& shownName = {},
                         qint64 maxBytes = std::numeric_limits<qint64>::max());

// The same with the file mapped into memory rather than copied, for a reader that only looks at it
// (a report over years of history): `data` refers to the mapping and is valid while `mapping`
// lives. The program replaces its files whole, by a rename, which leaves a mapping as it was.
struct MappedRegularFile : RegularFile {
    std::shared_ptr<const void> mapping;
};
MappedRegularFile mapRegularFile(const QString& path, qint64 maxBytes = std::numeric_limits<qint64>::max());

} // namespace platform
