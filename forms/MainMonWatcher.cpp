// SPDX-License-Identifier: GPL-3.0-or-later
// The call-state watcher as the window shows it: the recorder watches the line, the status
// text is its.
#include "forms/MainMon.h"

#include <QLabel>

bool TForm1::isLogging() const {
    // The status text is the connected flag: the watcher writes "Logging: " while a call is up.
    return Label1->text().contains(QStringLiteral("Log"));
}
