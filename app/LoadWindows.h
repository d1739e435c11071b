// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What `konnarit report --chart` asks of the windows' module (WindowsModule.h), the one part of
// the report that needs Qt Gui: the module is loaded only for a chart.

#include "app/WindowsModule.h"

#include <memory>

namespace windows {

// The application a chart needs; a plain one where the module cannot be loaded, and drawChart then
// says why.
std::unique_ptr<QCoreApplication> chartApplication(int& argc, char** argv);

Chart drawChart(const report::Report& report, qint64 allowanceSeconds, QSize size, qreal scale);

} // namespace windows
