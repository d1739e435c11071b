// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The subcommands behind a narrow door: `konnarit report`, `status` and `record`, with the
// recorder, the logic and the session bus they need, live in a module of their own
// (libkonnarit_commands.so, CommandEntry.cpp) that links Qt Core and Qt DBus only. The program
// loads it for a subcommand and the windows' module (WindowsModule.h) otherwise, so neither maps
// the other's code. Both sides include this header; the module exports only this entry point.

#include <cstring>

namespace commands {

// Whether `name` (the program's first argument) is a subcommand.
inline bool isCommand(const char* name) {
    return std::strcmp(name, "report") == 0 || std::strcmp(name, "status") == 0 || std::strcmp(name, "record") == 0;
}

// Runs the subcommand argv[1]; its exit code.
inline constexpr char RunSymbol[] = "konnaritRunCommand";
using Run = int (*)(int argc, char** argv);

} // namespace commands
