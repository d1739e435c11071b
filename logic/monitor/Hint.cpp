// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/monitor/Hint.h"

namespace monitor {

// Builds the hint that tells since when monitoring has run, with the day as an English ordinal.
QString ordinal(int day) {
    const int lastTwo = day % 100;
    const char* suffix = "th";
    // 11 to 13 keep "th" although they end in 1 to 3: 12 stays 12th, while 22 goes on to the
    // switch and becomes 22nd.
    if (lastTwo < 11 || lastTwo > 13) {
        switch (day % 10) {
        case 1:
            suffix = "st";
            break;
        case 2:
            suffix = "nd";
            break;
        case 3:
            suffix = "rd";
            break;
        default:
            break;
        }
    }
    return QString::number(day) + QLatin1String(suffix);
}

QString monitoringSinceHint(platform::TDateTime since) {
    return QStringLiteral("Monitoring since %1 %2, %3")
        .arg(ordinal(platform::dayOfMonth(since)), platform::longMonthName(since))
        .arg(platform::fourDigitYear(since));
}

} // namespace monitor
