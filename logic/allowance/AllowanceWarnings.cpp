// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/AllowanceWarnings.h"

#include "logic/allowance/Prices.h"

#include "platform/storage/AtomicFile.h"
#include "platform/storage/Paths.h"
#include "platform/storage/Profile.h"
#include "platform/storage/RegularFile.h"

#include <algorithm>
#include <functional>

namespace allowance {

// Finds the warning shares that a period's use has newly reached, words them, and keeps the record
// of what has been told. checkWarnings holds each limit's status against the record it is given
// and returns the warnings with an updated record. It saves nothing: the caller must pass that
// record to the next check and save it, or the same shares are told again. For storage, toldOf and
// addTold turn one record from and into a section of the state file, and the read and save
// functions add the disk access.
const QString WarningStateFileName = QStringLiteral("allowance.state");

namespace {

const QString ToldSection = QStringLiteral("Told");
const QString PeriodKey = QStringLiteral("Period");
const QString TimeKey = QStringLiteral("Time");
const QString DataKey = QStringLiteral("Data");
const QString BudgetKey = QStringLiteral("Budget");

// A state file is a few lines.
constexpr qint64 MaxStateBytes = 64 * 1024;

bool reached(const LimitStatus& status, int percent) {
    // Both sides are multiplied, so no division rounds a share up or down. At the largest byte
    // limit, 2^60, times 100 would overflow 64 bits, hence the wider type.
    return static_cast<__int128>(status.used) * 100 >= static_cast<__int128>(status.allowed) * percent;
}

// A limit's amounts for people: a duration, a size, money in the plan's currency.
std::function<QString(std::int64_t)> amountText(AllowanceLimit limit, const PeriodStatus& status) {
    switch (limit) {
    case AllowanceLimit::Time:
        return &allowanceDuration;
    case AllowanceLimit::Data:
        return &allowanceSize;
    case AllowanceLimit::Budget:
        break;
    }
    const QString currency = status.cost ? status.cost->currency : QString();
    const int digits = status.cost ? status.cost->minorDigits : 2;
    // Currency and digits are captured by value, because the function may be called after the
    // status it came from is gone.
    return [currency, digits](std::int64_t minor) {
        const QString amount = moneyText(minor, digits);
        return currency.isEmpty() ? amount : amount + QLatin1Char(' ') + currency;
    };
}

QString figures(const std::function<QString(std::int64_t)>& amount, const LimitStatus& status,
                const BillingPeriod& period) {
    // Beyond the limit "0:00:00 left" would hide how far beyond it the period is.
    const QString rest = status.over > 0 ? QStringLiteral("%1 over").arg(amount(status.over))
                                         : QStringLiteral("%1 left").arg(amount(status.left));
    return QStringLiteral("%1 of %2, %3 until %4")
        .arg(amount(status.used), amount(status.allowed), rest, periodEndText(period));
}

// The shares of one limit newly reached; the highest is told.
void checkLimit(AllowanceLimit limit, const std::optional<LimitStatus>& status, const Allowance& allowance,
                const PeriodStatus& period, const QString& plan, QList<int>& told, QList<AllowanceWarning>& warnings) {
    // A limit without a status is skipped, and its told list stays as it is.
    if (!status)
        return;
    int highest = 0;
    for (const int percent : allowance.warn) {
        // With shares 80, 90 and 100, nothing told and 95 % used, 80 and 90 are both noted and
        // only 90 is worded. The list holds percentages, not amounts, so a changed limit does not
        // bring a told share back.
        if (reached(*status, percent) && !told.contains(percent)) {
            told.append(percent);
            highest = percent;
        }
    }
    if (highest == 0)
        return;
    // A share added to the settings later can be lower than one already told, so appending alone
    // would not keep the list ascending.
    std::sort(told.begin(), told.end());
    const QString summary = warningSummary(limit, highest, plan);
    const QString shown = figures(amountText(limit, period), *status, period.period);
    // [Allowance]'s reads as it always has; a plan's name and colon come first already.
    const QString text = summary + (plan.isEmpty() ? QStringLiteral(": ") : QStringLiteral(", ")) + shown;
    // The start date lets the watch drop a warning still waiting when its period has ended.
    warnings.append({limit, highest, text, highest >= 100, summary, plan, period.period.start.date()});
}

QString joined(const QList<int>& percents) {
    QStringList texts;
    for (const int percent : percents)
        texts.append(QString::number(percent));
    return texts.join(QStringLiteral(", "));
}

// Reads what joined writes. Parts that are not positive numbers are passed over, so a damaged
// entry costs only itself.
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

WarningCheck checkWarnings(const Allowance& allowance, const PeriodStatus& status, const ToldWarnings& told,
                           const QString& plan) {
    WarningCheck check;
    check.told = told;
    // A new period empties all three lists, so the record can change without any warning. A
    // default record has a null date and is replaced here too.
    if (check.told.periodStart != status.period.start.date())
        check.told = ToldWarnings{status.period.start.date(), {}, {}, {}};
    checkLimit(AllowanceLimit::Time, status.time, allowance, status, plan, check.told.time, check.warnings);
    checkLimit(AllowanceLimit::Data, status.data, allowance, status, plan, check.told.data, check.warnings);
    checkLimit(AllowanceLimit::Budget, status.budget, allowance, status, plan, check.told.budget, check.warnings);
    return check;
}

QList<AllowanceWarning> reachedWarnings(const Allowance& allowance, const PeriodStatus& status,
                                        std::optional<int> share, const QString& plan) {
    // As if nothing had been told this period: every share reached counts, the highest names it.
    Allowance asked = allowance;
    if (share)
        asked.warn = {*share};
    // The updated record is thrown away, so asking marks nothing as told.
    return checkWarnings(asked, status, ToldWarnings{}, plan).warnings;
}

QString warningSummary(AllowanceLimit limit, int percent, const QString& plan) {
    if (!plan.isEmpty()) {
        const QString what = limit == AllowanceLimit::Time   ? QStringLiteral("time")
                             : limit == AllowanceLimit::Data ? QStringLiteral("data")
                                                             : QStringLiteral("budget");
        // One arg call for all three, so a percent sign and digit in a plan's name stay as they
        // are.
        return QStringLiteral("%1: %2 % of the %3 used").arg(plan, QString::number(percent), what);
    }
    if (limit == AllowanceLimit::Budget)
        return QStringLiteral("Budget %1 % used").arg(percent);
    return QStringLiteral("%1 allowance %2 % used")
        .arg(limit == AllowanceLimit::Time ? QStringLiteral("Time") : QStringLiteral("Data"), QString::number(percent));
}

QString warningFigures(AllowanceLimit limit, const LimitStatus& status, const BillingPeriod& period) {
    // Only the period is filled in; no cost is set here for a budget's amounts.
    PeriodStatus only;
    only.period = period;
    return figures(amountText(limit, only), status, period);
}

QString warningText(AllowanceLimit limit, int percent, const LimitStatus& status, const BillingPeriod& period) {
    return warningSummary(limit, percent) + QStringLiteral(": ") + warningFigures(limit, status, period);
}

namespace {

// toldStateFromProfile takes the name off again by the same prefix, so the two must agree.
QString toldSection(const QString& plan) {
    return plan.isEmpty() ? ToldSection : ToldSection + QLatin1Char(' ') + plan;
}

ToldWarnings toldOf(const QByteArray& document, const QString& section) {
    const auto value = [&document, &section](const QString& key) {
        return platform::profileValue(document, section, key, QString());
    };
    ToldWarnings told;
    told.periodStart = QDate::fromString(value(PeriodKey), Qt::ISODate);
    // Percentages mean nothing without the period they belong to, so a missing or unreadable date
    // empties the whole record.
    if (!told.periodStart.isValid())
        return {};
    told.time = percentsOf(value(TimeKey));
    told.data = percentsOf(value(DataKey));
    told.budget = percentsOf(value(BudgetKey));
    return told;
}

// Adds to the document it is given, so several records can share one file. A null date is written
// as an empty text, which toldOf reads back as an empty record.
void addTold(QByteArray& document, const QString& section, const ToldWarnings& told) {
    const auto set = [&document, &section](const QString& key, const QString& value) {
        document = platform::profileWithValue(document, section, key, value);
    };
    set(PeriodKey, told.periodStart.toString(Qt::ISODate));
    set(TimeKey, joined(told.time));
    set(DataKey, joined(told.data));
    // Only where a budget was told: the file of a line without one reads as it always has.
    if (!told.budget.isEmpty())
        set(BudgetKey, joined(told.budget));
}

} // namespace

ToldWarnings toldFromProfile(const QByteArray& document) {
    return toldOf(document, ToldSection);
}

QByteArray toldToProfile(const ToldWarnings& told) {
    QByteArray document;
    addTold(document, ToldSection, told);
    return document;
}

ToldState toldStateFromProfile(const QByteArray& document) {
    ToldState state;
    state.all = toldOf(document, ToldSection);
    // The blank belongs to the prefix, so the plain section is not taken for a plan; "Told Home"
    // yields "Home".
    const QString prefix = ToldSection + QLatin1Char(' ');
    for (const QString& section : platform::profileSections(document)) {
        if (!section.startsWith(prefix))
            continue;
        const QString plan = section.mid(prefix.size()).trimmed();
        // A section without a name or a readable period is left out, and that plan starts with
        // nothing told.
        if (const ToldWarnings told = toldOf(document, section); !plan.isEmpty() && told.periodStart.isValid())
            state.plans.insert(plan, told);
    }
    return state;
}

QByteArray toldStateToProfile(const ToldState& state) {
    QByteArray document;
    addTold(document, ToldSection, state.all);
    // The map runs in order of name, so equal states give the same bytes.
    for (auto it = state.plans.constBegin(); it != state.plans.constEnd(); ++it)
        addTold(document, toldSection(it.key()), *it);
    return document;
}

ToldWarnings readToldWarnings() {
    const platform::RegularFile file =
        platform::readRegularFile(platform::paths::settingsFile(WarningStateFileName), MaxStateBytes);
    return file.status == platform::RegularFile::Status::Read ? toldFromProfile(file.data) : ToldWarnings();
}

void saveToldWarnings(const ToldWarnings& told) {
    // The whole file is written anew with no named plans, so their records do not survive this
    // call; saveToldState keeps them.
    saveToldState({told, {}});
}

ToldState readToldState() {
    const platform::RegularFile file =
        platform::readRegularFile(platform::paths::settingsFile(WarningStateFileName), MaxStateBytes);
    return file.status == platform::RegularFile::Status::Read ? toldStateFromProfile(file.data) : ToldState();
}

void saveToldState(const ToldState& state) {
    // The folder comes first, as the state may be the first file saved in it.
    platform::paths::ensureSettingsDir();
    platform::writeFileAtomically(platform::paths::settingsFile(WarningStateFileName), toldStateToProfile(state));
}

} // namespace allowance
