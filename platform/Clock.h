// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The clock that measures how long something lasted: it goes on through a suspend and is moved
// by no change of the wall clock (a daylight-saving change, a clock step), unlike now().

#include "platform/DateTime.h"

#include <cstdint>
#include <functional>

namespace platform {

// Milliseconds since the machine started, suspends included (CLOCK_BOOTTIME).
std::int64_t bootClockMsecs();
// Tests set a clock of their own; an empty function gives the system clock back.
void setBootClock(std::function<std::int64_t()> clock);

// One reading of both clocks, for a moment that is both written down and measured.
struct ClockReading {
    TDateTime wall = 0;
    std::int64_t bootMsecs = 0;
};
ClockReading readClocks();

} // namespace platform
