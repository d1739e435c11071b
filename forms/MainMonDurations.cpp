// SPDX-License-Identifier: GPL-3.0-or-later
// The duration texts, with the program's own box for a text that is not one.
#include "forms/MainMon.h"

#include "forms/Durations.h"

QString TForm1::IntToMonitor(std::int32_t seconds) {
    return forms::IntToMonitor(*m_services.boxes, seconds);
}

std::int32_t TForm1::MonitorToInt(const QString& text) {
    return forms::MonitorToInt(*m_services.boxes, text);
}
