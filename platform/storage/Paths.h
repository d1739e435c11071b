// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform::paths {

// The settings directory stands in for the Windows directory: $XDG_CONFIG_HOME/konnarit,
// by default ~/.config/konnarit. It is created only when something is written there.
QString settingsDir();

// A bare file name placed in the settings directory.
QString settingsFile(const QString& bareName);

// Creates the settings directory with mode 0700 when it is missing; raises an Error naming the
// directory and the reason when it cannot.
void ensureSettingsDir();

// The process's current directory, as the system reports it; empty when it no longer exists.
QString currentDir();

} // namespace platform::paths
