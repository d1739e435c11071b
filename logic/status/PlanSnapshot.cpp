// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/status/PlanSnapshot.h"

#include "logic/monitor/Duration.h"
#include "logic/usage/Volume.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace status {

namespace {

// Carries plan snapshots to and from maps keyed by name, and words a plan as one line of text.
// Writing and reading must agree on the keys and on the types of the values. Reading is lenient: a
// missing or unsuitable value becomes a default instead of failing the whole plan. Whether a plan
// is priced has no key of its own; it follows from the cost keys being there. The text line takes
// its amounts from the same money formatter that other callers can use.
qlonglong longOf(const QVariantMap& map, const char* key, qlonglong fallback = 0) {
    bool ok = false;
    const qlonglong value = map.value(QLatin1String(key)).toLongLong(&ok);
    return ok ? value : fallback;
}

// A missing value or one that is no number reads as 0, which for an allowance means that none is
// set.
qulonglong bytesOf(const QVariantMap& map, const char* key) {
    bool ok = false;
    const qulonglong value = map.value(QLatin1String(key)).toULongLong(&ok);
    return ok ? value : 0;
}

QString textOf(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    // Only a real string is taken; a number under the key gives an empty text rather than its
    // digits.
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

// Limits the value to 32 bits before the cast, which could otherwise wrap to a wrong or negative
// time: 3,000,000,000 seconds become 2,147,483,647.
QString duration(std::int64_t seconds) {
    return monitor::secondsToDuration(std::int32_t(std::clamp<std::int64_t>(
        seconds, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
}

// In percent, so 50 of 200 gives 25. No allowance gives 0, which also avoids dividing by zero.
double share(double used, double allowed) {
    return allowed > 0 ? used * 100.0 / allowed : 0.0;
}

} // namespace

QVariantMap PlanSnapshot::toMap() const {
    QVariantMap map;
    map.insert(QStringLiteral("Name"), name);
    map.insert(QStringLiteral("PeriodStart"), periodStart);
    map.insert(QStringLiteral("PeriodEnd"), periodEnd);
    // The casts fix the type stored in the variant: signed for seconds and money, unsigned for
    // bytes.
    map.insert(QStringLiteral("PeriodSeconds"), qlonglong(periodSeconds));
    map.insert(QStringLiteral("PeriodBytes"), qulonglong(periodBytes));
    map.insert(QStringLiteral("AllowanceSeconds"), qlonglong(allowanceSeconds));
    map.insert(QStringLiteral("AllowanceBytes"), qulonglong(allowanceBytes));
    map.insert(QStringLiteral("ProjectedSeconds"), qlonglong(projectedSeconds));
    map.insert(QStringLiteral("ProjectedBytes"), qulonglong(projectedBytes));
    map.insert(QStringLiteral("OverSeconds"), qlonglong(overSeconds));
    map.insert(QStringLiteral("OverBytes"), qulonglong(overBytes));
    map.insert(QStringLiteral("FirstWarn"), firstWarn);
    // The cost keys are written only for a priced plan, since fromMap takes the presence of
    // PeriodCost as the sign of one, even when the cost is 0.
    if (priced) {
        map.insert(QStringLiteral("Currency"), currency);
        map.insert(QStringLiteral("MinorDigits"), minorDigits);
        map.insert(QStringLiteral("PeriodCost"), qlonglong(periodCost));
        map.insert(QStringLiteral("ProjectedCost"), qlonglong(projectedCost));
        map.insert(QStringLiteral("OverCost"), qlonglong(overCost));
        map.insert(QStringLiteral("Budget"), qlonglong(budget));
    }
    return map;
}

PlanSnapshot PlanSnapshot::fromMap(const QVariantMap& map) {
    PlanSnapshot plan;
    plan.name = textOf(map, "Name");
    plan.periodStart = textOf(map, "PeriodStart");
    plan.periodEnd = textOf(map, "PeriodEnd");
    plan.periodSeconds = longOf(map, "PeriodSeconds");
    plan.periodBytes = bytesOf(map, "PeriodBytes");
    plan.allowanceSeconds = longOf(map, "AllowanceSeconds");
    plan.allowanceBytes = bytesOf(map, "AllowanceBytes");
    plan.projectedSeconds = longOf(map, "ProjectedSeconds");
    plan.projectedBytes = bytesOf(map, "ProjectedBytes");
    plan.overSeconds = longOf(map, "OverSeconds");
    plan.overBytes = bytesOf(map, "OverBytes");
    plan.firstWarn = int(longOf(map, "FirstWarn"));
    plan.priced = map.contains(QStringLiteral("PeriodCost"));
    plan.currency = textOf(map, "Currency");
    // Defaults to 2 digits when the key is missing. The range of 0 to 6 keeps the power of ten in
    // planMoney at 1,000,000 or less.
    plan.minorDigits = int(std::clamp<qlonglong>(longOf(map, "MinorDigits", 2), 0, 6));
    plan.periodCost = longOf(map, "PeriodCost");
    plan.projectedCost = longOf(map, "ProjectedCost");
    plan.overCost = longOf(map, "OverCost");
    plan.budget = longOf(map, "Budget");
    return plan;
}

// The highest of the time, data and budget shares, in percent: 75 of the time and 20 of the data
// give 75. It can pass 100, and an unset limit counts as 0.
double PlanSnapshot::usedShare() const {
    return std::max({share(double(periodSeconds), double(allowanceSeconds)),
                     share(double(periodBytes), double(allowanceBytes)), share(double(periodCost), double(budget))});
}

QVariant plansValue(const QList<PlanSnapshot>& plans) {
    QList<QVariantMap> maps;
    for (const PlanSnapshot& plan : plans)
        maps.append(plan.toMap());
    return QVariant::fromValue(maps);
}

// Accepts a list of maps, as plansValue makes it, or a list of variants. Another type gives an
// empty list, and a list item that holds no map still adds a plan of default values.
QList<PlanSnapshot> plansFromValue(const QVariant& value) {
    QList<PlanSnapshot> plans;
    if (value.metaType() == QMetaType::fromType<QList<QVariantMap>>()) {
        for (const QVariantMap& map : value.value<QList<QVariantMap>>())
            plans.append(PlanSnapshot::fromMap(map));
    } else if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        for (const QVariant& item : value.toList())
            plans.append(PlanSnapshot::fromMap(item.toMap()));
    }
    return plans;
}

QString planMoney(std::int64_t minor, const PlanSnapshot& plan) {
    const QString sign = minor < 0 ? QStringLiteral("-") : QString();
    // Negated as an unsigned number, because the lowest 64-bit value has no positive counterpart
    // in the signed type.
    const std::uint64_t magnitude = minor < 0 ? 0 - std::uint64_t(minor) : std::uint64_t(minor);
    std::uint64_t scale = 1;
    for (int i = 0; i < plan.minorDigits; ++i)
        scale *= 10;
    QString text = sign + QString::number(magnitude / scale);
    // The remainder is filled with zeros on the left: 1205 with two digits splits into 12 and 5
    // and reads 12.05. With no minor digits there is no point at all.
    if (plan.minorDigits > 0)
        text +=
            QLatin1Char('.') + QString::number(magnitude % scale).rightJustified(plan.minorDigits, QLatin1Char('0'));
    return plan.currency.isEmpty() ? text : text + QLatin1Char(' ') + plan.currency;
}

QString planLine(const PlanSnapshot& plan) {
    QStringList parts;
    const auto over = [](const QString& amount) { return QStringLiteral(" (%1 over)").arg(amount); };
    if (plan.allowanceSeconds > 0)
        parts << QStringLiteral("%1 of %2%3")
                     .arg(duration(plan.periodSeconds), duration(plan.allowanceSeconds),
                          plan.overSeconds > 0 ? over(duration(plan.overSeconds)) : QString());
    if (plan.allowanceBytes > 0)
        parts << QStringLiteral("%1 of %2%3")
                     .arg(usage::sizeText(plan.periodBytes), usage::sizeText(plan.allowanceBytes),
                          plan.overBytes > 0 ? over(usage::sizeText(plan.overBytes)) : QString());
    // Without a time or data allowance, the line still shows the time used.
    if (parts.isEmpty())
        parts << duration(plan.periodSeconds);
    // Comes after the check above, so a priced plan without allowances shows its time as well as
    // its cost. The budget appears only when it is above 0.
    if (plan.priced)
        parts << (plan.budget > 0
                      ? QStringLiteral("%1 of %2").arg(planMoney(plan.periodCost, plan), planMoney(plan.budget, plan))
                      : planMoney(plan.periodCost, plan));
    const QString name = plan.name.isEmpty() ? QStringLiteral("All connections") : plan.name;
    return name + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

} // namespace status
