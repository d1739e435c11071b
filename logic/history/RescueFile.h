// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What could not be saved by the end of the program: history lines and the running total,
// added to "Monitor.log.unsaved" in the settings folder for the user to merge by hand. The
// program never reads it.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace history {

QString rescueFilePath();
// One history line per line, then the total as a line of its own, each followed by CR LF.
QByteArray rescueText(const QStringList& lines, std::optional<std::int32_t> total);
// Adds them at the end of the file; raises platform::FileCreateError naming it and the reason.
void appendRescueFile(const QStringList& lines, std::optional<std::int32_t> total);

} // namespace history
