// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Durations as texts: hours, minutes and seconds separated by ":", each at least two digits,
// the hours unlimited.

#include "platform/DateTime.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace monitor {

// 3661 gives 01:01:01, -65 gives 00:-01:-05, 360000 gives 100:00:00.
QString secondsToDuration(std::int32_t seconds);

// Hours from characters 1-2, minutes from 4-5, seconds from 7-8; what stands at 3 and 6 is not
// looked at. Each pair is two digits, a blank and a digit, or a sign and a digit.
std::optional<std::int32_t> durationToSeconds(const QString& text);

// Whole seconds from `earlier` to `later` through the clock text of the difference: 0 to 86399,
// wrapping at 24 hours.
std::int32_t elapsedSeconds(platform::TDateTime earlier, platform::TDateTime later);

} // namespace monitor
