// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A connection's end and length as the history line shows them. The length is measured on the
// boot clock (no clock step or daylight-saving change moves it) and the end is the start plus
// that length, so the printed end minus the printed start is the line's duration, to the second,
// and the total grows by exactly that.

#include "platform/DateTime.h"

#include <cstdint>

namespace connection {

struct ConnectionSpan {
    platform::TDateTime end = 0;
    // The printed end minus the printed start, in whole seconds; never negative.
    std::int64_t seconds = 0;
};

ConnectionSpan connectionSpan(platform::TDateTime start, std::int64_t bootStartMsecs, std::int64_t bootEndMsecs);

} // namespace connection
