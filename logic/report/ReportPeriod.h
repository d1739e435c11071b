// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The billing period in a report: where it starts and ends, what it used, each limit with what is
// left, the projection to its end and the daily budget, for people and for scripts.

#include "logic/allowance/BillingPeriod.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace report {

// What the running program said of its connection when the report was made, over the session bus:
// the period counts that connection as the tooltip does.
struct LiveConnection {
    enum class Program {
        Absent,       // no program answered on the session bus
        OtherHistory, // it answered, but it writes another history than the report's
        Answered,
    };
    Program program = Program::Absent;
    QString name;                                        // of the running connection
    std::optional<allowance::RunningConnection> running; // none while the program times nothing
};

// The connection to count in the period: the running one, where the program writes the report's history.
std::optional<allowance::RunningConnection> countedConnection(const LiveConnection& live);

// Lines below the table: "Period 5 December 2026 to 4 January 2027, 17 days left", then one line
// a limit ("Time 31:40:00 of 40:00:00 (79 %), 8:20:00 left, 0:29:25 a day; projected 45:10:00"),
// or what is over where the limit is exceeded ("Time 42:14:00 of 40:00:00 (105 %), 2:14:00 over;
// projected 50:00:00").
QByteArray periodText(const allowance::PeriodStatus& status);

// The "period" member of the JSON document: {"start", "end", "daysLeft", "usedSeconds",
// "usedBytes", "projectedSeconds", "projectedBytes", "time", "data"}, a limit being null where it
// is not set and an object of integers otherwise ("allowed", "used", "left", "over", "projected",
// "dailyLeft", "percent").
QByteArray periodJson(const allowance::PeriodStatus& status);

// The same with the running connection as its "running" member (see liveJson).
QByteArray periodJson(const allowance::PeriodStatus& status, const LiveConnection& live);

// The line after the period's: "Running: ppp0 since 3 January 2027 14:02:11, 0:12:03 counted",
// "No connection is running.", or why the running program's is not counted.
QByteArray liveText(const LiveConnection& live, const allowance::PeriodStatus& status);
// The period's "running" member: null while nothing is counted live, else {"name", "start",
// "seconds", "bytes", "counted"}.
QByteArray liveJson(const LiveConnection& live, const allowance::PeriodStatus& status);

} // namespace report
