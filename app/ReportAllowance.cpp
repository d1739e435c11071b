// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportAllowance.h"

#include "app/ReportInputs.h"
#include "app/ReportOptions.h"
#include "app/ReportPrint.h"
#include "logic/allowance/Allowance.h"
#include "logic/allowance/AllowanceWarnings.h"
#include "logic/allowance/PlanStatus.h"
#include "logic/allowance/Plans.h"

#include <QDateTime>

namespace reportcmd {

namespace {

// A plan --check can check: a limit or a budget.
bool checkable(const allowance::Plan& plan) {
    return plan.allowance.isSet() || plan.prices.budget.has_value();
}

} // namespace

// Gathers the plans worth checking, works out each one's use in its own period, and prints the
// shares reached as one block. Problems in Monitor.ini are told but do not end the check.
int checkAllowance(const Options& options, const Inputs& inputs, const report::LiveConnection& live,
                   const platform::FormatSettings& settings) {
    const QString settingsFile = QStringLiteral("Monitor.ini");
    // [Allowance]'s limits read as they always were, its prices and budget beside them; then the
    // named plans in the file's order.
    const allowance::Allowance limits = allowance::readAllowance(settingsFile);
    for (const allowance::AllowanceProblem& problem : limits.problems)
        printError(problem.text());
    allowance::Plan all;
    QList<allowance::Plan> plans;
    bool named = false;
    for (const allowance::Plan& plan : allowance::readPlans(settingsFile)) {
        if (plan.name.isEmpty()) {
            all = plan;
            // The limits' problems were told above, so only those of the prices are left.
            for (const allowance::AllowanceProblem& problem : plan.prices.problems)
                printError(problem.text());
            continue;
        }
        // Set even for a plan with no limit or budget: it only picks the message when nothing can
        // be checked.
        named = true;
        for (const allowance::AllowanceProblem& problem : plan.problems())
            printError(problem.text());
        if (checkable(plan))
            plans.append(plan);
    }
    // These limits replace whatever readPlans gave; where it gave no unnamed plan, they join
    // default prices.
    all.allowance = limits;
    if (checkable(all))
        plans.prepend(all);
    if (plans.isEmpty()) {
        printError(named ? QStringLiteral("No plan has a limit or a budget: --check needs a Time, a Data or a Budget "
                                          "in [Allowance] or an [Allowance NAME] section of Monitor.ini (the help "
                                          "tells how).")
                         : QStringLiteral("No allowance is set: --check needs a Time or a Data limit in the "
                                          "[Allowance] section of Monitor.ini (the help tells how)."));
        return NothingToCheck;
    }
    // One moment for all plans, so that each period and the use within it are worked out for the
    // same time.
    const QDateTime now = QDateTime::currentDateTime();
    const allowance::LineBytes bytesOf = allowance::billedBytes(inputs.volumes);
    const std::optional<allowance::RunningConnection> running = report::countedConnection(live);
    QList<allowance::AllowanceWarning> reached;
    for (const allowance::Plan& plan : plans) {
        // Each plan by its own period, the connections it names and, the running one among them.
        const allowance::PeriodStatus status =
            allowance::planStatus(plan, allowance::planBase(plan, now, inputs.lines, bytesOf, settings), now, running);
        reached += allowance::reachedWarnings(plan.allowance, status, options.checkShare, plan.name);
    }
    QByteArray out;
    for (const allowance::AllowanceWarning& warning : reached)
        out += warning.text.toUtf8() + '\n';
    print(stdout, out);
    // Output is buffered, so a full disk may show only at the flush; a failed write must not end
    // as Done or Partial, which tell the check's result.
    if (!stdoutFlushed()) {
        printError(QStringLiteral("Cannot write the check."));
        return NothingToCheck;
    }
    // Partial means here that a share was reached: one warning among three plans is enough for it.
    return reached.isEmpty() ? Done : Partial;
}

// Changes the query only once an allowance is known to be set, so on the way out with an exit
// status the query is as it came.
std::variant<PeriodReport, int> billingPeriod(const Inputs& inputs, const report::LiveConnection& live,
                                              const platform::FormatSettings& settings, report::Query& query) {
    const allowance::Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
    for (const allowance::AllowanceProblem& problem : allowance.problems)
        printError(problem.text());
    if (!allowance.isSet()) {
        printError(QStringLiteral("No allowance is set: --period needs a Time or a Data limit in the [Allowance] "
                                  "section of Monitor.ini (the help tells how)."));
        return Partial;
    }
    // What a line carried, from the volumes recorded beside the history, matched to the lines by
    // their places: received and sent together, as the running program bills them.
    const allowance::LineBytes bytesOf = allowance::billedBytes(inputs.volumes);
    PeriodReport period{allowance::periodStatus(allowance, inputs.lines, bytesOf, QDateTime::currentDateTime(),
                                                report::countedConnection(live), settings),
                        live};
    // The end is taken as the first day after the period: one from 1 March to 1 April gives 1
    // March and 31 March.
    const QDate first = period.status.period.start.date(), last = period.status.period.end.date().addDays(-1);
    // Days already asked for can narrow the period but not widen it: within 1 to 31 March, a query
    // from 10 March to 5 April becomes 10 to 31 March.
    if (!query.begin || *query.begin < first)
        query.begin = first;
    if (!query.end || *query.end > last)
        query.end = last;
    return period;
}

} // namespace reportcmd
