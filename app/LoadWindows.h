// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's side of the windows' module (WindowsModule.h): it is loaded the first time one of
// these is called, from beside the program (the build tree) or from the private library folder
// (installed), and kept.

#include "app/WindowsModule.h"

#include <memory>

namespace windows {

// Runs the window program; 1, with the reason on standard error, where the module cannot be loaded.
int runWindowProgram(int& argc, char** argv);

// The application a chart needs; a plain one where the module cannot be loaded, and drawChart then
// says why.
std::unique_ptr<QCoreApplication> chartApplication(int& argc, char** argv);

Chart drawChart(const report::Report& report, qint64 allowanceSeconds, QSize size, qreal scale);

} // namespace windows
