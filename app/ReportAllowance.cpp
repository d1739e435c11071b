// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportAllowance.h"

#include "app/ReportInputs.h"
#include "app/ReportOptions.h"
#include "app/ReportPrint.h"
#include "logic/allowance/Allowance.h"
#include "logic/allowance/AllowanceWarnings.h"

#include <QDateTime>

namespace reportcmd {

int checkAllowance(const Options& options, const Inputs& inputs, const report::LiveConnection& live,
                   const platform::FormatSettings& settings) {
    const allowance::Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
    for (const allowance::AllowanceProblem& problem : allowance.problems)
        printError(problem.text());
    if (!allowance.isSet()) {
        printError(QStringLiteral("No allowance is set: --check needs a Time or a Data limit in the [Allowance] "
                                  "section of Monitor.ini (the help tells how)."));
        return NothingToCheck;
    }
    const allowance::PeriodStatus status =
        allowance::periodStatus(allowance, inputs.lines, allowance::billedBytes(inputs.volumes),
                                QDateTime::currentDateTime(), report::countedConnection(live), settings);
    const QList<allowance::AllowanceWarning> reached =
        allowance::reachedWarnings(allowance, status, options.checkShare);
    QByteArray out;
    for (const allowance::AllowanceWarning& warning : reached)
        out += warning.text.toUtf8() + '\n';
    print(stdout, out);
    if (!stdoutFlushed()) {
        printError(QStringLiteral("Cannot write the check."));
        return NothingToCheck;
    }
    return reached.isEmpty() ? Done : Partial;
}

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
    const QDate first = period.status.period.start.date(), last = period.status.period.end.date().addDays(-1);
    if (!query.begin || *query.begin < first)
        query.begin = first;
    if (!query.end || *query.end > last)
        query.end = last;
    return period;
}

} // namespace reportcmd
