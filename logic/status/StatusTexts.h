// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the status tick shows, from what it is in: the clock or the elapsed time, the title bar's
// caption and the tray's tooltip. A pure function, so the window only applies what changed.

#include "platform/DateTime.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace status {

struct StatusInput {
    platform::TDateTime now = 0;
    platform::TDateTime connectStart = 0; // 0: the clock shows the time of day
    // The timed connection's length so far, on the clock its saved length comes from; when set,
    // the clock and the total show it rather than the wall clock's difference.
    std::optional<std::int64_t> elapsed;
    bool logging = false; // the status text says a connection is logged
    bool timing = false;  // the settings file's timing switch
    std::int32_t totalSeconds = 0;
    bool showTotal = false; // the "Total" tick
    QString programTitle;
    QString connections; // the names of the active connections, shown with the total
    QChar timeSeparator = QLatin1Char(':');
    QString allowance; // the tooltip's lines of the allowance, below the design's; empty without one
};

struct StatusTexts {
    QString clock;          // the time label
    std::int32_t shown = 0; // the total with the running connection's seconds
    QString caption;        // the title bar
    QString tip;            // the tray's tooltip
    bool animate = false;   // the tray picture turns
};

StatusTexts statusTexts(const StatusInput& in);

// Whether two inputs give the same texts: the clock is compared to the second it shows.
bool sameTexts(const StatusInput& a, const StatusInput& b);

} // namespace status
