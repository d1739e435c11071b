// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/status/StatusFormat.h"

#include "logic/monitor/Duration.h"
#include "logic/usage/Volume.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace status {

namespace {

// Turns one StatusSnapshot into a line of text, a JSON object of its properties and the object a
// Waybar module reads. The helpers decide whether a connection is timed and which total is shown,
// so the line and the tooltip agree. Used shares are worked out twice over: capped whole per cents
// for what is displayed, uncapped ones for the warning level, which the plans can raise as well.
// Nothing is stored between calls, so the functions may be called in any order.
QString duration(std::int64_t seconds) {
    // The seconds are 64-bit while secondsToDuration is given 32: 3000000000 is shown as
    // 2147483647 seconds instead of wrapping to a negative length.
    const std::int64_t limited = std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                                          std::numeric_limits<std::int32_t>::max());
    return monitor::secondsToDuration(std::int32_t(limited));
}

bool logging(const StatusSnapshot& snapshot) {
    return snapshot.state == QLatin1String("logging");
}

// Logging with the timing off ("AllRas" 0) shows the status text but times nothing.
bool timed(const StatusSnapshot& snapshot) {
    return logging(snapshot) && !snapshot.connectionStart.isEmpty();
}

// The total as the title shows it while a connection is timed: with the running one in it.
std::int64_t shownTotal(const StatusSnapshot& snapshot) {
    // With 3600 s in the total and 120 s elapsed, a timed connection gives 3720. An elapsed value
    // left in a snapshot that is not timed is not counted.
    return snapshot.totalSeconds + (timed(snapshot) ? snapshot.elapsed : 0);
}

int percentOf(double used, double allowance) {
    // An unset limit is 0; returning here keeps the division below from giving infinity or NaN.
    if (allowance <= 0)
        return 0;
    // Clamped while still a double, since converting one beyond int's range is undefined. The
    // fraction is cut, not rounded: 79.9 gives 79.
    return int(std::clamp(used * 100.0 / allowance, 0.0, 100.0));
}

} // namespace

int allowanceUsedPercent(const StatusSnapshot& snapshot) {
    // Time and data are separate limits and the tighter one counts: 15 % of the time and 75 % of
    // the data give 75.
    return std::max(percentOf(double(snapshot.periodSeconds), double(snapshot.allowanceSeconds)),
                    percentOf(double(snapshot.periodBytes), double(snapshot.allowanceBytes)));
}

namespace {

// A plan's level by its own first share.
QString planLevel(const PlanSnapshot& plan) {
    // A plan without a limit has 0 here. Without this return its used share of 0 would pass the
    // test for "warning" below.
    if (plan.firstWarn <= 0)
        return {};
    const double used = plan.usedShare();
    // Tested before the first share, because 120 % used also passes a first share of 80.
    if (used >= 100.0)
        return QStringLiteral("critical");
    if (used >= plan.firstWarn)
        return QStringLiteral("warning");
    return {};
}

} // namespace

QString allowanceLevel(const StatusSnapshot& snapshot, int firstWarn) {
    // The highest of [Allowance]'s and each plan's.
    QString level = allowanceOwnLevel(snapshot, firstWarn);
    for (const PlanSnapshot& plan : snapshot.plans) {
        const QString own = planLevel(plan);
        // A plan can only raise the level: "critical" replaces whatever is there, "warning" only
        // fills an empty level. So a warning plan listed after a critical one changes nothing, and
        // the order of the plans does not matter.
        if (own == QLatin1String("critical") || (own == QLatin1String("warning") && level.isEmpty()))
            level = own;
    }
    return level;
}

QString allowanceOwnLevel(const StatusSnapshot& snapshot, int firstWarn) {
    // Not capped: a first share beyond 100 (Warn=110) is reached only beyond the limit.
    const auto share = [](double used, double allowed) { return allowed > 0 ? used * 100.0 / allowed : 0.0; };
    const double used = std::max(share(double(snapshot.periodSeconds), double(snapshot.allowanceSeconds)),
                                 share(double(snapshot.periodBytes), double(snapshot.allowanceBytes)));
    // Without either limit both shares are 0, and a first share of 0 would then count as reached.
    if (snapshot.allowanceSeconds <= 0 && snapshot.allowanceBytes == 0)
        return {};
    if (used >= 100.0)
        return QStringLiteral("critical");
    // With 9 of 10 hours and 1 of 8 GB used the larger share is 90, a warning where the first
    // share is 80.
    if (used >= firstWarn)
        return QStringLiteral("warning");
    return {};
}

QString statusLine(const StatusSnapshot& snapshot) {
    QStringList parts;
    // A snapshot without a status text still says its state.
    parts << (snapshot.statusText.isEmpty() ? snapshot.state : snapshot.statusText);
    if (timed(snapshot))
        parts << duration(snapshot.elapsed);
    parts << QStringLiteral("Total = ") + duration(shownTotal(snapshot));
    if (snapshot.allowanceSeconds > 0 || snapshot.allowanceBytes > 0)
        parts << QStringLiteral("%1% of the allowance used").arg(allowanceUsedPercent(snapshot));
    for (const PlanSnapshot& plan : snapshot.plans)
        parts << planLine(plan);
    return parts.join(QStringLiteral("  "));
}

QJsonObject statusJson(const StatusSnapshot& snapshot) {
    QJsonObject object;
    object.insert(QStringLiteral("SchemaVersion"), StatusSchemaVersion);
    // A copy, so that Plans can be taken out of it: the loop at the end knows only texts and
    // numbers and would turn the list of plans into a number.
    QVariantMap properties = snapshot.properties();
    // Listed where there are plans: without them the object reads as it always has.
    properties.remove(PlansProperty);
    if (!snapshot.plans.isEmpty()) {
        QJsonArray plans;
        for (const PlanSnapshot& plan : snapshot.plans) {
            QJsonObject member;
            const QVariantMap map = plan.toMap();
            for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
                if (it->metaType() == QMetaType::fromType<QString>())
                    member.insert(it.key(), it->toString());
                else
                    member.insert(it.key(), qint64(std::min<qulonglong>(it->toULongLong(), qulonglong(1) << 53)));
            }
            plans.append(member);
        }
        object.insert(PlansProperty, plans);
    }
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        // Integers stay integers: JSON readers take numbers up to 2^53 exactly, far beyond any
        // count of seconds or bytes of a connection.
        if (it->metaType() == QMetaType::fromType<QString>())
            object.insert(it.key(), it->toString());
        else if (it->metaType() == QMetaType::fromType<qulonglong>())
            object.insert(it.key(), qint64(std::min<qulonglong>(it->toULongLong(), qulonglong(1) << 53)));
        else
            object.insert(it.key(), it->toLongLong());
    }
    return object;
}

QJsonObject waybarJson(const StatusSnapshot& snapshot, int firstWarn) {
    QString text;
    if (logging(snapshot)) {
        // Without a connection name the status text less its first word stands in: "Logging: pppd"
        // gives "pppd".
        const QString name = snapshot.connectionName.isEmpty() ? snapshot.statusText.section(QLatin1Char(' '), 1)
                                                               : snapshot.connectionName;
        const QString time = timed(snapshot) ? duration(snapshot.elapsed) : QString();
        // The blank is put in only between two texts that are both there, so an untimed connection
        // shows its name with no blank after it.
        text = name.isEmpty() || time.isEmpty() ? name + time : name + QLatin1Char(' ') + time;
    } else if (snapshot.state == QLatin1String("proceeding")) {
        text = QStringLiteral("Proceeding");
    } else {
        // No connection is timed in this branch, so the plain total equals the one shownTotal
        // gives the tooltip.
        text = QStringLiteral("Total ") + duration(snapshot.totalSeconds);
    }

    QStringList tip;
    tip << (snapshot.statusText.isEmpty() ? snapshot.state : snapshot.statusText);
    if (!snapshot.connectionStart.isEmpty()) {
        // The start loses its offset: "2026-12-21T08:05:09+01:00" becomes "2026-12-21 08:05:09",
        // its first 19 characters. The replacement works on a copy since the snapshot is const.
        // The three texts go into one arg call, so a "%2" within a connection's name is not filled
        // in.
        tip << QStringLiteral("%1 since %2, %3")
                   .arg(snapshot.connectionName.isEmpty() ? QStringLiteral("Connected") : snapshot.connectionName,
                        QString(snapshot.connectionStart).replace(QLatin1Char('T'), QLatin1Char(' ')).left(19),
                        duration(snapshot.elapsed));
    }
    // Both counts are shown as soon as one is above 0; two zeros, as where nothing is counted,
    // leave the line out.
    if (snapshot.receivedBytes > 0 || snapshot.sentBytes > 0)
        tip << QStringLiteral("Received %1, sent %2")
                   .arg(usage::sizeText(snapshot.receivedBytes), usage::sizeText(snapshot.sentBytes));
    tip << QStringLiteral("Total = ") + duration(shownTotal(snapshot));
    if (snapshot.allowanceSeconds > 0)
        tip << QStringLiteral("This period: %1 of %2")
                   .arg(duration(snapshot.periodSeconds), duration(snapshot.allowanceSeconds));
    if (snapshot.allowanceBytes > 0)
        tip << QStringLiteral("This period: %1 of %2")
                   .arg(usage::sizeText(snapshot.periodBytes), usage::sizeText(snapshot.allowanceBytes));
    // The projected time and data share one line, with whichever of them is known.
    if (snapshot.projectedSeconds > 0 || snapshot.projectedBytes > 0) {
        QStringList projected;
        if (snapshot.projectedSeconds > 0)
            projected << duration(snapshot.projectedSeconds);
        if (snapshot.projectedBytes > 0)
            projected << usage::sizeText(snapshot.projectedBytes);
        tip << QStringLiteral("At this pace the period ends at ") + projected.join(QStringLiteral(", "));
    }
    for (const PlanSnapshot& plan : snapshot.plans)
        tip << planLine(plan);

    QJsonObject object;
    object.insert(QStringLiteral("text"), text);
    object.insert(QStringLiteral("tooltip"), tip.join(QLatin1Char('\n')));
    object.insert(QStringLiteral("alt"), snapshot.state);
    // A class of one text as before; with a level, both, as Waybar takes a list of classes.
    const QString level = allowanceLevel(snapshot, firstWarn);
    if (level.isEmpty())
        object.insert(QStringLiteral("class"), snapshot.state);
    else
        object.insert(QStringLiteral("class"), QJsonArray{snapshot.state, level});
    // This is the share of [Allowance] alone, while the class also looks at the plans: a plan over
    // its limit can make the class "critical" with 0 here.
    object.insert(QStringLiteral("percentage"), allowanceUsedPercent(snapshot));
    return object;
}

} // namespace status
