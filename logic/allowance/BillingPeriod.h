// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The billing period and what it has used: from the reset day at 00:00 local time to the same
// day of the next month, the connections that started within it (each counted whole in the
// period where it started), the running one counted live, and where the period is going at its
// pace so far. Pure: the lines, the clock and the usage come in, nothing is read.

#include "logic/allowance/Allowance.h"
#include "logic/history/HistoryLines.h"
#include "logic/usage/UsageFile.h"
#include "platform/DateTime.h"
#include "platform/LocalTime.h"

#include <QByteArrayView>
#include <QDateTime>

#include <cstdint>
#include <functional>
#include <optional>

namespace allowance {

struct BillingPeriod {
    QDateTime start; // local time, 00:00 of the reset day
    QDateTime end;   // the next period's start
    friend bool operator==(const BillingPeriod&, const BillingPeriod&) = default;
};

// The period `now` falls in. A month without the reset day resets on its last day.
BillingPeriod billingPeriod(int resetDay, const QDateTime& now);

// The local date-time of a platform date-time (days since 1899-12-30), to the millisecond.
QDateTime toLocalDateTime(platform::TDateTime value);
// The same against a zone kept for a run of values.
QDateTime toLocalDateTime(platform::TDateTime value, const platform::LocalZone& zone);
platform::TDateTime fromLocalDateTime(const QDateTime& value);

struct PeriodUse {
    std::int64_t seconds = 0;
    std::optional<std::int64_t> bytes; // none where no connection of the period has its bytes
    int connections = 0;
    int unreadLines = 0; // lines of the history whose start or duration did not read
    friend bool operator==(const PeriodUse&, const PeriodUse&) = default;
};

// The bytes a history line's connection moved, where they were recorded (Monitor.usage, matched
// to the line), by the line's place in the list and its bytes; none where they were not. An
// empty function: no bytes anywhere.
using LineBytes = std::function<std::optional<std::int64_t>(qsizetype index, QByteArrayView line)>;

// Whether a connection of this name (as the history records it) counts in a plan; an empty
// function counts every connection.
using ConnectionFilter = std::function<bool(const QString& name)>;

// The billed bytes of the lines `volumes` was matched with: received and sent together, as a
// provider counts a data allowance.
LineBytes billedBytes(usage::LineVolumes volumes);
// The same of one volume, kept within the count's range.
std::int64_t billedBytes(const usage::Volume& volume);

// What the history's connections that started within the period used. The history is in the
// order of the connections (one at a time, each appended when it ends), so the lines are read
// from the last back to the first that started before the period.
PeriodUse periodUse(const BillingPeriod& period, const history::HistoryLineList& lines, const LineBytes& bytesOf,
                    const platform::FormatSettings& settings, const ConnectionFilter& counts = {});

// The connection being logged now.
struct RunningConnection {
    platform::TDateTime start = 0;
    std::int64_t seconds = 0;
    std::optional<std::int64_t> bytes;
    QString name; // as its history line will record it
};

// The use of the history, computed at a connection's start and end and when the allowance
// changes; the tick adds the running connection to it with no I/O.
struct PeriodBase {
    BillingPeriod period;
    PeriodUse use;
};
PeriodBase periodBase(int resetDay, const QDateTime& now, const history::HistoryLineList& lines,
                      const LineBytes& bytesOf, const platform::FormatSettings& settings,
                      const ConnectionFilter& counts = {});

// One limit of the period.
struct LimitStatus {
    std::int64_t allowed = 0;
    std::int64_t used = 0;
    std::int64_t left = 0;      // never below 0
    std::int64_t over = 0;      // beyond the allowance; 0 within it
    std::int64_t projected = 0; // at the period's end, at its pace so far
    std::int64_t dailyLeft = 0; // what is left over the days left, today included
    int percent = 0;            // of the allowance used, rounded down
};

// A limit of `allowed` (above 0) with what is used of it and where it is going.
LimitStatus limitStatus(std::int64_t allowed, std::int64_t used, std::int64_t projected, int daysLeft);
// Where `used` after `elapsed` of `length` seconds comes to at the same pace, rounded.
std::int64_t atPace(std::int64_t used, std::int64_t elapsed, std::int64_t length);

// What a priced plan's period costs, in minor units of its currency.
struct PeriodCostStatus {
    std::int64_t cost = 0;      // the monthly fee and the connections so far, the running one too
    std::int64_t projected = 0; // the fee and the connections' cost at the period's pace so far
    std::int64_t over = 0;      // of `cost`, what the time and data beyond the included ones cost
    bool complete = true;       // no connection's cost was unknown (its bytes were not recorded)
    QString currency;           // empty where none is named
    int minorDigits = 2;
};

struct PeriodStatus {
    BillingPeriod period;
    std::int64_t elapsedSeconds = 0; // of the period so far, as the clock runs (a DST change counts)
    std::int64_t lengthSeconds = 0;
    int daysLeft = 0; // the calendar days from today to the period's end, today included
    std::int64_t usedSeconds = 0;
    std::optional<std::int64_t> usedBytes;
    std::int64_t projectedSeconds = 0;
    std::optional<std::int64_t> projectedBytes;
    std::optional<LimitStatus> time;      // where the allowance has a time limit
    std::optional<LimitStatus> data;      // where it has a data limit
    std::optional<PeriodCostStatus> cost; // where the plan is priced (PlanStatus.h)
    std::optional<LimitStatus> budget;    // where it has a Budget: the cost in minor units
};

// The period's status now, from a base: a base of an earlier period (the reset moment passed
// since it was computed) stands for a new period with nothing used but what started in it.
PeriodStatus periodStatus(const Allowance& allowance, const PeriodBase& base, const QDateTime& now,
                          const std::optional<RunningConnection>& running);
// The same from the history lines at once.
PeriodStatus periodStatus(const Allowance& allowance, const history::HistoryLineList& lines, const LineBytes& bytesOf,
                          const QDateTime& now, const std::optional<RunningConnection>& running,
                          const platform::FormatSettings& settings = platform::formatSettings());

// Durations for people, the hours unlimited and without leading zero: "4:00:00", "36:00:00".
QString allowanceDuration(std::int64_t seconds);
// Sizes in decimal units: "999 bytes", "8.0 GB".
QString allowanceSize(std::int64_t bytes);
// The day the period ends on, as "5 January".
QString periodEndText(const BillingPeriod& period);
// The tray tooltip's lines below the design's one, a limit a line:
// "Time 31:40:00 of 40:00:00, projected 45:10:00"; the data limit's only where the period's
// bytes were recorded. A limit exceeded says by how much: "Time 42:14:00 of 40:00:00, 2:14:00
// over, projected 50:00:00".
QString allowanceTipText(const PeriodStatus& status);

} // namespace allowance
