// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's modules: the subcommands (CommandsModule.h) and the windows (WindowsModule.h). Each
// is loaded the first time one of its entry points is wanted, from beside the program (the build
// tree) or from the private library folder (installed), and kept: what it makes is its own.

#include <QString>

namespace modules {

// The entry point `symbol` of the module `fileName`; null, and `failure` says why, where the
// module cannot be loaded or has no such entry.
void* entry(const QString& fileName, const char* symbol, QString& failure);

} // namespace modules
