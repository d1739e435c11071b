// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Errors.h"
#include "platform/storage/RegularFile.h"

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file at `path` whole: the data goes to an unnamed file in the same folder, is
// flushed to disk, and only then gets a name and is renamed over the old one, so a crash, a kill
// or a full disk leaves either the old file or the new one, never a file cut short and never a
// temporary file. A symbolic link is followed: its target is replaced, unless another user
// planted it in a shared folder (plantedLinkProblem). A file that the user could not open for
// writing, or whose folder is read-only, is refused and left as it is; so is a file with no write
// bit at all, for root too. A file that was there keeps its mode; a new one takes the umask,
// but in the settings folder, where it is made 0600. Raises FileCreateError naming `shownName`
// (the path when empty) and the reason.
void writeFileAtomically(const QString& path, const QByteArray& data, const QString& shownName = {});

// Adds `data` at the end of the regular file at `path`, creating it (mode 0600) when missing,
// and flushes it to disk. Raises FileCreateError naming `shownName` (the path when empty) and
// the reason; a FIFO, a device or a folder in its place is refused. Whole or nothing: an append
// that fails part way cuts the file back to its old length, or removes it if it made it.
void appendToFile(const QString& path, const QByteArray& data, const QString& shownName = {});

// Why writeFileAtomically would refuse to replace `path`, asked before a costly write so that
// nothing is made for nothing: a planted link, a folder, a FIFO, a device or a socket in its
// place, a read-only file, or a folder that is missing or read-only. Empty when it may be written.
QString replaceRefusal(const QString& path);

// Removes what a save of `path` that was killed in the instant between naming its new content
// and renaming it left behind; the temporaries of a save still running in another process stay.
void removeStaleTemporaries(const QString& path);

// The refusal to replace a file whose lines could not be read (`reason`, a sentence), so that
// nothing recorded in it is lost: the new lines stay with the caller until it can be read.
FileCreateError unreadFileRefusal(const QString& path, QString reason);

} // namespace platform
