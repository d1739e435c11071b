// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/RescueFile.h"

#include "logic/monitor/Duration.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"

namespace history {

// Builds the text of the unsaved history lines and total, and appends it to a file in the settings
// folder. appendRescueFile makes sure of the folder first, then writes what rescueText returns,
// encoded as UTF-8.
QString rescueFilePath() {
    return platform::paths::settingsFile(QStringLiteral("Monitor.log.unsaved"));
}

QByteArray rescueText(const QStringList& lines, std::optional<std::int32_t> total) {
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + "\r\n";
    // Tests whether a total was given, not its value: a total of 0 still gets its line.
    if (total)
        text += QStringLiteral("Total = %1 seconds (%2)").arg(*total).arg(monitor::secondsToDuration(*total)).toUtf8() +
                "\r\n";
    return text;
}

void appendRescueFile(const QStringList& lines, std::optional<std::int32_t> total) {
    const QString path = rescueFilePath();
    try {
        platform::paths::ensureSettingsDir();
    } catch (const platform::Error& error) {
        // A folder failure is raised again under the rescue file's path, so the caller learns
        // which file could not be made. Errors of the append below pass through unchanged.
        throw platform::FileCreateError(path, error.message());
    }
    platform::appendToFile(path, rescueText(lines, total));
}

} // namespace history
