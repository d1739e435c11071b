// SPDX-License-Identifier: GPL-3.0-or-later
// The duration texts, with the program's own box for a text that is not one.
#include "forms/MainMon.h"

#include "logic/Duration.h"
#include "platform/desktop/MessageBox.h"

#include <new>

QString TForm1::IntToMonitor(std::int32_t seconds) {
    try {
        return monitor::secondsToDuration(seconds);
    } catch (const std::bad_alloc&) {
        m_services.boxes->error(QStringLiteral("Bad DateTime Format !"));
        return {};
    }
}

std::int32_t TForm1::MonitorToInt(const QString& text) {
    if (const auto seconds = monitor::durationToSeconds(text))
        return *seconds;
    m_services.boxes->error(QStringLiteral("Bad DateTime Format !"));
    return -1;
}
