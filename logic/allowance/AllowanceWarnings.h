// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The warnings of the allowance: which shares of a limit the period's use has newly reached,
// each told once a period, and what has been told, kept in a small state file beside the
// settings so that a share reached while the program was not running is told once at its next
// start and never again.

#include "logic/allowance/Allowance.h"
#include "logic/allowance/BillingPeriod.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>

namespace allowance {

enum class AllowanceLimit { Time, Data, Budget };

// What has been told in one period, a limit at a time. A share is told once a period, also when
// the limit is changed in between.
struct ToldWarnings {
    QDate periodStart;
    QList<int> time; // percentages told, ascending
    QList<int> data;
    QList<int> budget;
    friend bool operator==(const ToldWarnings&, const ToldWarnings&) = default;
};

// What has been told of every plan: [Allowance]'s, and each named plan's by its name.
struct ToldState {
    ToldWarnings all;
    QMap<QString, ToldWarnings> plans;
    friend bool operator==(const ToldState&, const ToldState&) = default;
};

struct AllowanceWarning {
    AllowanceLimit limit;
    int percent = 0;
    QString text;          // "Time allowance 90 % used: 36:00:00 of 40:00:00, 4:00:00 left until 5 January"
    bool critical = false; // the whole allowance is used
    QString summary;       // the event alone, a notification's summary: "Time allowance 90 % used"
    QString plan;          // the named plan's name; empty for [Allowance]
    QDate periodStart;     // of the period it was reached in
};

struct WarningCheck {
    QList<AllowanceWarning> warnings; // at most one a limit: the highest share newly reached
    ToldWarnings told;                // with them; unchanged when nothing is new
};

// The shares newly reached. Several reached at once (a long time off, or a lowered limit) are
// told as one, the highest; the lower ones count as told with it.
// A named plan's (`plan`) read "Vodafone DE: 90 % of the data used, 7.2 GB of 8.0 GB, ...".
// A budget is checked where the status has one.
WarningCheck checkWarnings(const Allowance& allowance, const PeriodStatus& status, const ToldWarnings& told,
                           const QString& plan = QString());

// What a check from a script finds: for each limit, the highest of the allowance's Warn shares
// the period has reached (or `share` alone where one is given), told or not; none below them.
// A named plan's are worded with its name.
QList<AllowanceWarning> reachedWarnings(const Allowance& allowance, const PeriodStatus& status,
                                        std::optional<int> share = std::nullopt, const QString& plan = {});

// The warning's text for a limit at a share: its summary and its figures, as one line.
QString warningText(AllowanceLimit limit, int percent, const LimitStatus& status, const BillingPeriod& period);
// The event alone, a notification's summary: "Time allowance 80 % used", "Budget 80 % used";
// a named plan's: "Vodafone DE: 90 % of the data used".
QString warningSummary(AllowanceLimit limit, int percent, const QString& plan = QString());
// The figures alone, its body: "32:00:00 of 40:00:00, 8:00:00 left until 5 January", or what is
// over beyond the limit.
QString warningFigures(AllowanceLimit limit, const LimitStatus& status, const BillingPeriod& period);

// The state file's bytes, read and written in the settings file's form; an unreadable state is
// an empty one (at worst a warning is told again).
ToldWarnings toldFromProfile(const QByteArray& document);
QByteArray toldToProfile(const ToldWarnings& told);
// Every plan's: [Told] for [Allowance] as before, [Told NAME] for a named plan. A file of an
// older version, without names, is [Allowance]'s.
ToldState toldStateFromProfile(const QByteArray& document);
QByteArray toldStateToProfile(const ToldState& state);

extern const QString WarningStateFileName; // "allowance.state", in the settings directory

// The state file itself: a missing or unreadable file is an empty state; a save raises
// platform::FileCreateError naming the file and the reason.
ToldWarnings readToldWarnings();
void saveToldWarnings(const ToldWarnings& told);
ToldState readToldState();
void saveToldState(const ToldState& state);

} // namespace allowance
