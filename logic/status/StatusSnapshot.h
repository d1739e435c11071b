// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program tells panels and scripts about itself: one value per property of its status
// service, and what changed between two of them, so that a change notice carries only the
// values that changed.

#include "logic/status/PlanSnapshot.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>

namespace status {

// Where the running program answers on the session bus.
extern const QString StatusBusName;    // org.konnarit.Konnarit, also the one-instance name
extern const QString StatusObjectPath; // /org/konnarit/Konnarit
extern const QString StatusInterface;  // org.konnarit.Konnarit1

struct StatusSnapshot {
    QString state = QStringLiteral("idle"); // "idle", "proceeding", "logging"
    QString statusText;                     // the window's status text as it reads
    QString connectionName;
    QString connectionStart; // ISO 8601 with the offset; empty while none is timed
    std::int64_t elapsed = 0;
    std::int64_t totalSeconds = 0;
    // The billing period, the allowance and what the period comes to at this pace: 0 where unset.
    std::int64_t periodSeconds = 0;
    std::uint64_t periodBytes = 0;
    std::int64_t allowanceSeconds = 0;
    std::uint64_t allowanceBytes = 0;
    std::int64_t projectedSeconds = 0;
    std::uint64_t projectedBytes = 0;
    // The running connection's, where they are counted.
    std::uint64_t receivedBytes = 0;
    std::uint64_t sentBytes = 0;
    // Each plan with its own period (Plans, aa{sv}): none unless the settings name one.
    QList<PlanSnapshot> plans;

    // Property name -> value: QString, qlonglong for seconds, qulonglong for bytes, and Plans
    // as a QList<QVariantMap>.
    QVariantMap properties() const;
    // What is missing or of another type keeps its default.
    static StatusSnapshot fromProperties(const QVariantMap& properties);
    // Applies what changed, as a change notice carries it.
    void update(const QVariantMap& changed);

    bool operator==(const StatusSnapshot&) const = default;
};

extern const QString PlansProperty; // "Plans"

// The properties in the order the interface declares them.
const QStringList& statusPropertyNames();

// The properties whose values differ, with the values of `after`; empty when nothing changed.
QVariantMap changedProperties(const StatusSnapshot& before, const StatusSnapshot& after);

// The state named from the window's status text: "Logging: ..." is logging, "Proceeding" proceeding.
QString stateOfStatusText(const QString& statusText);

// A date-time to the second, ISO 8601 with the local offset: 2026-12-21T08:05:09+01:00. The
// second is the one the history's texts show.
QString isoDateTime(platform::TDateTime value);

} // namespace status
