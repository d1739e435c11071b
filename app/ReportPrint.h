// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What `konnarit report` prints besides its report: the exit statuses and the errors, each on
// standard error after the program's name.

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace reportcmd {

constexpr int Done = 0;
constexpr int Partial = 1;
constexpr int UsageError = 2;
// --check: no allowance to check, or no history to check it against.
constexpr int NothingToCheck = 3;

void print(FILE* stream, const QByteArray& bytes);
void printError(const QString& message);
// The message and the hint to the help; UsageError.
int usageError(const QString& message);
// Whether standard output took everything written to it.
bool stdoutFlushed();

} // namespace reportcmd
