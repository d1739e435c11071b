// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two clocks: the wall clock, which says when something happened, and the boot clock, which
// measures how long it lasted: that one goes on through a suspend and is moved by no change of
// the wall clock (a daylight-saving change, a clock step). Whatever reads them is handed the
// Clocks it reads, so a test hands in a clock of its own (tests/support/TestClock.h).

#include "platform/DateTime.h"

#include <cstdint>
#include <memory>

namespace platform {

// One reading of both clocks, for a moment that is both written down and measured.
struct ClockReading {
    TDateTime wall = 0;
    std::int64_t bootMsecs = 0;
};

class Clocks {
public:
    virtual ~Clocks() = default;
    // The current local date-time.
    virtual TDateTime now() const = 0;
    // Milliseconds since the machine started, suspends included.
    virtual std::int64_t bootMsecs() const = 0;
    ClockReading read() const { return {now(), bootMsecs()}; }
};

// The machine's: the local wall time and CLOCK_BOOTTIME.
std::shared_ptr<const Clocks> systemClocks();

} // namespace platform
