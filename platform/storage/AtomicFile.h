// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <limits>

namespace platform {

// Replaces the file at `path` whole: the data goes to a temporary file beside it, is flushed
// to disk and then renamed over the old one, so a crash, a kill or a full disk leaves either
// the old file or the new one, never a file cut short. Raises FileCreateError naming
// `shownName` (the path when empty) and the reason.
void writeFileAtomically(const QString& path, const QByteArray& data, const QString& shownName = {});

// Reads a whole file; raises FileOpenError naming `shownName` (the path when empty) and the reason.
QByteArray readWholeFile(const QString& path, const QString& shownName = {});

struct RegularFile {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    QByteArray data; // Read: the whole content
    QString problem; // Unreadable: the system's reason, or "Not a regular file"
};

// Reads a regular file whole without ever waiting: a FIFO, socket or device put in its place is
// refused (opening a FIFO for reading would block until someone writes to it), and so is a file
// of more than `maxBytes`. Missing means neither the file nor its folder is there.
RegularFile readRegularFile(const QString& path, qint64 maxBytes = std::numeric_limits<qint64>::max());

} // namespace platform
