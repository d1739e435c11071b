// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/Durations.h"

#include "logic/monitor/Duration.h"
#include "platform/desktop/MessageBox.h"

#include <new>

namespace forms {

QString IntToMonitor(platform::MessageBoxes& boxes, std::int32_t seconds) {
    try {
        // Only a failed allocation ends in the box and an empty text; another exception passes on
        // to the caller.
        return monitor::secondsToDuration(seconds);
    } catch (const std::bad_alloc&) {
        boxes.error(QStringLiteral("Bad DateTime Format !"));
        return {};
    }
}

std::int32_t MonitorToInt(platform::MessageBoxes& boxes, const QString& text) {
    // Tests whether a result is present, not its number: a duration of 0 seconds returns 0 without
    // the box.
    if (const auto seconds = monitor::durationToSeconds(text))
        return *seconds;
    boxes.error(QStringLiteral("Bad DateTime Format !"));
    return -1;
}

} // namespace forms
