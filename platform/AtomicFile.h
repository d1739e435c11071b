// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Replaces the file at `path` whole: the data goes to a temporary file beside it, is flushed
// to disk and then renamed over the old one, so a crash, a kill or a full disk leaves either
// the old file or the new one, never a file cut short. Raises FileCreateError naming
// `shownName` (the path when empty) and the reason.
void writeFileAtomically(const QString& path, const QByteArray& data, const QString& shownName = {});

// Reads a whole file; raises FileOpenError naming `shownName` (the path when empty) and the reason.
QByteArray readWholeFile(const QString& path, const QString& shownName = {});

} // namespace platform
