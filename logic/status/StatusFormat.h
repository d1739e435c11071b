// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The forms `konnarit status` prints the program's status in: a line for people, a JSON object
// for scripts, and the object a Waybar custom module with "return-type": "json" reads.

#include "logic/status/StatusSnapshot.h"

#include <QJsonObject>
#include <QString>

namespace status {

// The version of the JSON object's layout, in its "SchemaVersion" member.
constexpr int StatusSchemaVersion = 1;

// "Logging: pppd  00:12:34  Total = 101:02:03": the status text, the elapsed time while a
// connection is timed, and the total with it, as the window and its title show them.
QString statusLine(const StatusSnapshot& snapshot);

// Every property under its name (texts, whole seconds and bytes), and "SchemaVersion"; Plans
// (an array of objects) only where there are plans.
QJsonObject statusJson(const StatusSnapshot& snapshot);

// "text", "tooltip", "alt" (the state), "class" and "percentage" (the allowance used, 0 to 100).
// The class is the state; from the allowance's first warned share (`firstWarn`, the first of its
// Warn) it is the state and "warning", from 100 % the state and "critical", so that a panel's
// style sheet may colour the module near the limit.
QJsonObject waybarJson(const StatusSnapshot& snapshot, int firstWarn = 80);

// The level of the allowance for a panel: "warning", "critical", or empty below the first share;
// the highest of [Allowance]'s and each plan's (at the plan's own first share).
QString allowanceLevel(const StatusSnapshot& snapshot, int firstWarn);
// [Allowance]'s alone.
QString allowanceOwnLevel(const StatusSnapshot& snapshot, int firstWarn);

// How much of the allowance the period has used, in whole per cent capped at 100: the larger of
// the time's and the bytes' share; 0 without an allowance.
int allowanceUsedPercent(const StatusSnapshot& snapshot);

} // namespace status
