// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the real program recorded in a test's home: the history's lines, the running total and
// the journals left in the settings folder.

#include "logic/history/HistoryFile.h"

#include <QList>
#include <QString>
#include <QStringList>

class TestEnv;

namespace recorded {

// The running total in the hive of the settings folder (HOME as TestEnv set it); 0 without one.
qint64 total();
// The seconds of a duration field ("01:02:03"); -1 when it is none.
int seconds(const QString& duration);
// The lines of "Monitor.log" in the working directory, split into their fields.
QList<history::HistoryFields> historyLines(const TestEnv& env);
// The journals in the settings folder, broken ones too.
QStringList journals(const TestEnv& env);

} // namespace recorded
