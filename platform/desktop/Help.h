// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The help program: shows our help file at its contents in a small viewer.

#include <QString>

#include <cstdint>

class QWidget;

namespace platform {

constexpr std::uint32_t HELP_CONTEXT = 0x1;
constexpr std::uint32_t HELP_QUIT = 0x2;
constexpr std::uint32_t HELP_CONTENTS = 0x3;

// Where a help file of this bare name is found: beside the program (the build tree), then in
// share/konnarit of the install prefix. Empty when it is nowhere.
QString findHelpFile(const QString& bareName);

// Opens the viewer on the file at its contents; false when the file is missing (the viewer then
// says so itself). The result is the help program's, the monitor ignores it.
bool WinHelpA(QWidget* owner, const QString& helpFile, std::uint32_t command, std::uintptr_t data);

} // namespace platform
