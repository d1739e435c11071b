// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/LastHistory.h"

#include "logic/history/HistoryFile.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/RegularFile.h"

#include <QDir>
#include <QFile>

namespace history {

const QString LastHistoryFileName = QStringLiteral("history.path");

namespace {

// A path, with room to spare; a larger file is not the program's note.
constexpr qint64 MaxNoteBytes = 8192;

QString notePath() {
    return platform::paths::settingsFile(LastHistoryFileName);
}

} // namespace

std::optional<QString> lastHistoryPath() {
    const platform::RegularFile note = platform::readRegularFile(notePath(), MaxNoteBytes);
    if (note.status != platform::RegularFile::Status::Read || !note.data.endsWith('\n'))
        return std::nullopt;
    const QByteArray line = note.data.chopped(1);
    if (line.isEmpty() || line.contains('\n') || line.contains('\0'))
        return std::nullopt;
    const QString path = QFile::decodeName(line);
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    return path;
}

void noteLastHistoryPath(const QString& path) {
    if (lastHistoryPath() == path)
        return;
    platform::paths::ensureSettingsDir();
    const QString file = notePath();
    // Made empty first with the mode it keeps: the replacement takes the mode of what it replaces.
    const bool made = !QFile::exists(file);
    if (made)
        platform::appendToFile(file, {});
    try {
        platform::writeFileAtomically(file, QFile::encodeName(path) + '\n');
    } catch (const platform::Error&) {
        // Nothing is left of a note that could not be written.
        if (made)
            QFile::remove(file);
        throw;
    }
}

QString noteHistoryInUse() {
    const QString history = historyFilePath();
    if (history.isEmpty())
        return {};
    try {
        noteLastHistoryPath(history);
    } catch (const platform::Error& error) {
        return error.message();
    }
    return {};
}

} // namespace history
