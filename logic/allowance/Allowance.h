// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The allowance of a metered line: how much time and how many bytes a billing period may use,
// the day of the month it starts again, and at which shares of it the user is warned. It lives in
// section [Allowance] of "Monitor.ini", which only the user writes; the program only reads it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace allowance {

// One value of the section that could not be read, and what the program does instead.
struct AllowanceProblem {
    QString key;
    QString value;
    QString why;
    QString section; // the section's name, empty for [Allowance]
    // "Monitor.ini, [Allowance] Time = "40:70:00": the minutes are not 00 to 59; the time limit is off."
    QString text() const;
    friend bool operator==(const AllowanceProblem&, const AllowanceProblem&) = default;
};

struct Allowance {
    std::optional<std::int64_t> seconds; // Time
    std::optional<std::int64_t> bytes;   // Data
    int resetDay = 1;                    // ResetDay: 1 to 31
    QList<int> warn = {80, 90, 100};     // Warn: percentages, ascending, each once
    QList<AllowanceProblem> problems;    // in the order of the keys above

    // A limit is set: without one nothing of the allowance shows anywhere.
    bool isSet() const { return seconds.has_value() || bytes.has_value(); }
    friend bool operator==(const Allowance&, const Allowance&) = default;
};

extern const QString AllowanceSection; // "Allowance"

// The section's four values as the settings file gives them, blanks around them removed; an
// empty text is a key that is missing or has no value, and is no problem.
Allowance parseAllowance(const QString& time, const QString& data, const QString& resetDay, const QString& warn);
// The same from the settings file's bytes.
Allowance allowanceFromProfile(const QByteArray& document);
// The same from the settings file itself (a bare name lives in the settings directory); a file
// that is missing or cannot be read sets no allowance.
Allowance readAllowance(const QString& fileName);

// Single values, for the parse above and its tests: the reason when the text is not one.
struct ParsedValue {
    std::int64_t value = 0;
    QString why; // empty when read
};
// hh:mm:ss, the hours of any count of digits (they may exceed 24), at least one second.
ParsedValue parseAllowanceTime(const QString& text);
// Whole bytes, with the decimal suffixes k, M, G and T (1000 each step) and an optional B:
// "10G", "1.5 GB", "750M", "123456789".
ParsedValue parseAllowanceData(const QString& text);

} // namespace allowance
