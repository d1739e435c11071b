// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A history file of a user of some years, in the date and time forms of the format settings in
// force; for the tests of targets that link the logic.

#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryLines.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QStringList>

// Three years of a user's history: a connection or two most days, and a September in
// which the line was hardly ever down, whose total runs to 999 hours (a day to 33 hours, two
// connections at once).
inline QByteArray longHistory() {
    QStringList lines;
    for (int year = 1996; year <= 1998; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const bool busy = year == 1998 && month == 9;
            // 30 days of 33:19:59 are 999:59:30.
            for (int day = 1; day <= (busy ? 30 : 28); ++day) {
                const platform::TDateTime date = platform::encodeDate(year, month, day);
                if (busy) {
                    lines << history::buildHistoryLine(date, date + platform::encodeTime(23, 59, 59), "Office")
                          << history::buildHistoryLine(date + platform::encodeTime(10, 0, 0),
                                                       date + platform::encodeTime(19, 20, 0), "Home");
                    continue;
                }
                const int minutes = (day * 37 + month * 11) % 600;
                const platform::TDateTime start = date + platform::encodeTime(8 + day % 12, 0, 0);
                lines << history::buildHistoryLine(start, start + platform::encodeTime(minutes / 60, minutes % 60, 7),
                                                   "My ISP");
            }
        }
    }
    return history::HistoryLineList(lines).toFileBytes();
}
