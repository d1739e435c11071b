// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The duration texts as the windows use them, with the program's own box for a text that is not one.

#include <QString>

#include <cstdint>

namespace platform {
class MessageBoxes;
}

namespace forms {

QString IntToMonitor(platform::MessageBoxes& boxes, std::int32_t seconds);
// -1, after the box, for a text that is not a duration.
std::int32_t MonitorToInt(platform::MessageBoxes& boxes, const QString& text);

} // namespace forms
