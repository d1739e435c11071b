// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/connection/ConnectionSpan.h"

#include <algorithm>
#include <cmath>

namespace connection {

namespace {

std::int64_t floorDiv(std::int64_t value, std::int64_t by) {
    const std::int64_t q = value / by;
    return (value % by != 0 && (value < 0) != (by < 0)) ? q - 1 : q;
}

} // namespace

ConnectionSpan connectionSpan(platform::TDateTime start, std::int64_t bootStartMsecs, std::int64_t bootEndMsecs) {
    // The date-time texts round to the millisecond and then cut to the second: so do we.
    const std::int64_t startMsecs = std::llround(start * platform::MSecsPerDay);
    const std::int64_t endMsecs = startMsecs + std::max<std::int64_t>(0, bootEndMsecs - bootStartMsecs);
    return {double(endMsecs) / platform::MSecsPerDay, floorDiv(endMsecs, 1000) - floorDiv(startMsecs, 1000)};
}

} // namespace connection
