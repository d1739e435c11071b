// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/PlanStatus.h"

#include <QStringList>

namespace allowance {

namespace {

// Works out what a plan's billing period has used and cost, and words it for tooltips. planBase
// does the work over the history lines; planStatus takes its result, adds the running connection
// and derives the cost, the projection and the budget. inUse, planTipLine and costTipLine then
// read the resulting PeriodStatus. Cost figures are added where planBase made a costing, which
// takes a price or a budget.
bool costed(const Plan& plan) {
    return plan.prices.isPriced() || plan.prices.budget.has_value();
}

bool counts(const Plan& plan, const std::optional<RunningConnection>& running) {
    return running && plan.matches(running->name);
}

} // namespace

bool isWatched(const Plan& plan) {
    return plan.allowance.isSet() || costed(plan);
}

PlanBase planBase(const Plan& plan, const QDateTime& now, const history::HistoryLineList& lines,
                  const LineBytes& bytesOf, const platform::FormatSettings& settings) {
    PlanBase base;
    const ConnectionFilter filter =
        plan.name.isEmpty() ? ConnectionFilter() : [&plan](const QString& name) { return plan.matches(name); };
    // The costing below takes its period from this result, so use and cost cover the same span.
    base.base = periodBase(plan.allowance.resetDay, now, lines, bytesOf, settings, filter);
    if (costed(plan))
        base.costing = periodCosting(plan, base.base.period, lines, bytesOf, settings);
    return base;
}

PeriodStatus planStatus(const Plan& plan, const PlanBase& base, const QDateTime& now,
                        const std::optional<RunningConnection>& running) {
    const std::optional<RunningConnection> counted = counts(plan, running) ? running : std::nullopt;
    PeriodStatus status = periodStatus(plan.allowance, base.base, now, counted);
    if (!base.costing)
        return status;
    // A base of an earlier period: the new one has priced nothing yet.
    PeriodCosting costing =
        status.period == base.base.period ? *base.costing : PeriodCosting(plan.prices, plan.allowance);
    // The costing is a copy, so the running connection is added afresh at each call and never
    // piles up in the base. The period's end is exclusive: a connection starting exactly then
    // belongs to the next one.
    if (counted) {
        const QDateTime started = toLocalDateTime(counted->start);
        if (started >= status.period.start && started < status.period.end)
            costing.add({started, counted->seconds, counted->bytes});
    }
    PeriodCostStatus cost;
    cost.cost = costing.total();
    // The monthly fee is fixed and must not grow with the pace. With a fee of 500 and a total of
    // 800, only 300 is projected, and the 500 is added back whole.
    cost.projected = costing.monthlyFee() +
                     atPace(costing.total() - costing.monthlyFee(), status.elapsedSeconds, status.lengthSeconds);
    cost.over = costing.overCost();
    cost.complete = costing.complete();
    cost.currency = plan.prices.currency;
    cost.minorDigits = plan.prices.minorDigits;
    // The budget is turned into minor units with the same digits as the cost, so the two can be
    // compared.
    if (plan.prices.budget)
        status.budget =
            limitStatus(minorUnits(*plan.prices.budget, cost.minorDigits), cost.cost, cost.projected, status.daysLeft);
    status.cost = cost;
    return status;
}

bool inUse(const PeriodStatus& status, const Plan& plan, const std::optional<RunningConnection>& running) {
    // A connection that has just started may have no seconds or bytes yet, but it already puts the
    // plan in use.
    if (counts(plan, running) && toLocalDateTime(running->start) >= status.period.start)
        return true;
    return status.usedSeconds > 0 || status.usedBytes.value_or(0) > 0 || (status.cost && status.cost->cost > 0);
}

QString costText(const PeriodCostStatus& cost) {
    const auto money = [&cost](std::int64_t minor) {
        const QString amount = moneyText(minor, cost.minorDigits);
        return cost.currency.isEmpty() ? amount : amount + QLatin1Char(' ') + cost.currency;
    };
    const QString over = cost.over > 0 ? QStringLiteral(" (%1 over)").arg(money(cost.over)) : QString();
    // One arg call fills all three places, so a percent sign in the currency is not taken for a
    // place marker.
    return QStringLiteral("%1%2, projected %3").arg(money(cost.cost), over, money(cost.projected));
}

QString planTipLine(const Plan& plan, const PeriodStatus& status) {
    QStringList parts;
    const QString limits = allowanceTipText(status);
    // The limits come as separate lines; splitting them lets the whole plan fit on one line,
    // joined by semicolons.
    if (!limits.isEmpty())
        parts << limits.split(QLatin1Char('\n'));
    else
        parts << allowanceDuration(status.usedSeconds);
    if (status.cost)
        parts << costText(*status.cost);
    return plan.name + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}

QString costTipLine(const PeriodStatus& status) {
    return status.cost ? QStringLiteral("Cost ") + costText(*status.cost) : QString();
}

} // namespace allowance
