// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/AllowanceWarnings.h"

#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/Profile.h"
#include "platform/storage/RegularFile.h"

#include <algorithm>

namespace allowance {

const QString WarningStateFileName = QStringLiteral("allowance.state");

namespace {

const QString ToldSection = QStringLiteral("Told");
const QString PeriodKey = QStringLiteral("Period");
const QString TimeKey = QStringLiteral("Time");
const QString DataKey = QStringLiteral("Data");

// A state file is a few lines.
constexpr qint64 MaxStateBytes = 64 * 1024;

bool reached(const LimitStatus& status, int percent) {
    return static_cast<__int128>(status.used) * 100 >= static_cast<__int128>(status.allowed) * percent;
}

// The shares of one limit newly reached; the highest is told.
void checkLimit(AllowanceLimit limit, const std::optional<LimitStatus>& status, const Allowance& allowance,
                const BillingPeriod& period, QList<int>& told, QList<AllowanceWarning>& warnings) {
    if (!status)
        return;
    int highest = 0;
    for (const int percent : allowance.warn) {
        if (reached(*status, percent) && !told.contains(percent)) {
            told.append(percent);
            highest = percent;
        }
    }
    if (highest == 0)
        return;
    std::sort(told.begin(), told.end());
    warnings.append(
        {limit, highest, warningText(limit, highest, *status, period), highest >= 100, warningSummary(limit, highest)});
}

QString joined(const QList<int>& percents) {
    QStringList texts;
    for (const int percent : percents)
        texts.append(QString::number(percent));
    return texts.join(QStringLiteral(", "));
}

QList<int> percentsOf(const QString& text) {
    QList<int> percents;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int percent = part.trimmed().toInt(&ok);
        if (ok && percent > 0)
            percents.append(percent);
    }
    std::sort(percents.begin(), percents.end());
    return percents;
}

} // namespace

WarningCheck checkWarnings(const Allowance& allowance, const PeriodStatus& status, const ToldWarnings& told) {
    WarningCheck check;
    check.told = told;
    if (check.told.periodStart != status.period.start.date())
        check.told = ToldWarnings{status.period.start.date(), {}, {}};
    checkLimit(AllowanceLimit::Time, status.time, allowance, status.period, check.told.time, check.warnings);
    checkLimit(AllowanceLimit::Data, status.data, allowance, status.period, check.told.data, check.warnings);
    return check;
}

QList<AllowanceWarning> reachedWarnings(const Allowance& allowance, const PeriodStatus& status,
                                        std::optional<int> share) {
    // As if nothing had been told this period: every share reached counts, the highest names it.
    Allowance asked = allowance;
    if (share)
        asked.warn = {*share};
    return checkWarnings(asked, status, ToldWarnings{}).warnings;
}

QString warningSummary(AllowanceLimit limit, int percent) {
    return QStringLiteral("%1 allowance %2 % used")
        .arg(limit == AllowanceLimit::Time ? QStringLiteral("Time") : QStringLiteral("Data"), QString::number(percent));
}

QString warningFigures(AllowanceLimit limit, const LimitStatus& status, const BillingPeriod& period) {
    const bool time = limit == AllowanceLimit::Time;
    const auto amount = [time](std::int64_t value) { return time ? allowanceDuration(value) : allowanceSize(value); };
    // Beyond the limit "0:00:00 left" would hide how far beyond it the period is.
    const QString rest = status.over > 0 ? QStringLiteral("%1 over").arg(amount(status.over))
                                         : QStringLiteral("%1 left").arg(amount(status.left));
    return QStringLiteral("%1 of %2, %3 until %4")
        .arg(amount(status.used), amount(status.allowed), rest, periodEndText(period));
}

QString warningText(AllowanceLimit limit, int percent, const LimitStatus& status, const BillingPeriod& period) {
    return warningSummary(limit, percent) + QStringLiteral(": ") + warningFigures(limit, status, period);
}

ToldWarnings toldFromProfile(const QByteArray& document) {
    const auto value = [&document](const QString& key) {
        return platform::profileValue(document, ToldSection, key, QString());
    };
    ToldWarnings told;
    told.periodStart = QDate::fromString(value(PeriodKey), Qt::ISODate);
    if (!told.periodStart.isValid())
        return {};
    told.time = percentsOf(value(TimeKey));
    told.data = percentsOf(value(DataKey));
    return told;
}

QByteArray toldToProfile(const ToldWarnings& told) {
    QByteArray document;
    const auto set = [&document](const QString& key, const QString& value) {
        document = platform::profileWithValue(document, ToldSection, key, value);
    };
    set(PeriodKey, told.periodStart.toString(Qt::ISODate));
    set(TimeKey, joined(told.time));
    set(DataKey, joined(told.data));
    return document;
}

ToldWarnings readToldWarnings() {
    const platform::RegularFile file =
        platform::readRegularFile(platform::paths::settingsFile(WarningStateFileName), MaxStateBytes);
    return file.status == platform::RegularFile::Status::Read ? toldFromProfile(file.data) : ToldWarnings();
}

void saveToldWarnings(const ToldWarnings& told) {
    platform::paths::ensureSettingsDir();
    platform::writeFileAtomically(platform::paths::settingsFile(WarningStateFileName), toldToProfile(told));
}

} // namespace allowance
