// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/Plans.h"

#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryTree.h"
#include "platform/Errors.h"
#include "platform/storage/Profile.h"
#include "platform/storage/RegularFile.h"

#include <QRegularExpression>

#include <algorithm>

namespace allowance {

namespace {

// Reads plans from the settings and prices history lines under them. plansFromProfile has planOf
// build a Plan for a section, with its patterns compiled for Plan::matches. Pricing then goes two
// ways: costPeriod takes one plan and one period and serves both periodCost and periodCosting,
// while lineCosts goes through the whole history and gives a line to one plan at most. Both feed
// charges to a PeriodCosting in line order, because what is included is used up in that order.
const QString MatchKey = QStringLiteral("Match");
// planOf picks these by index and passes them to parseAllowance in this order, so a key moved here
// would be read as another.
const QStringList AllowanceKeys = {QStringLiteral("Time"), QStringLiteral("Data"), QStringLiteral("ResetDay"),
                                   QStringLiteral("Warn")};
constexpr qint64 MaxProfileBytes = 16 * 1024 * 1024;

// The pattern as an anchored expression; written here rather than taken from Qt, whose wildcard
// conversion treats "/" differently from one version to the next.
QRegularExpression patternExpression(const QString& pattern) {
    QString expression;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            expression += QStringLiteral(".*");
        } else if (c == u'?') {
            expression += QLatin1Char('.');
        } else if (c == u'[') {
            // The search starts two places on, so a bracket right after the opening one is a
            // member of the set: "[]a]" matches "]" or "a". Without a closing bracket the opening
            // one stands for itself, as in "a[b".
            const qsizetype close = pattern.indexOf(u']', i + 2);
            if (close < 0) {
                expression += QStringLiteral("\\[");
                continue;
            }
            QString set = pattern.mid(i + 1, close - i - 1);
            // Shell patterns negate with "!", regular expressions with "^": "ppp[!0-9]" becomes
            // "ppp[^0-9]".
            if (set.startsWith(u'!'))
                set[0] = u'^';
            // Doubled, a backslash is a plain member of the set and cannot escape what follows it.
            set.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            expression += QLatin1Char('[') + set + QLatin1Char(']');
            // The loop's own step then moves past the closing bracket.
            i = close;
        } else {
            // Escaping keeps a dot in a name a dot, rather than a match for any character.
            expression += QRegularExpression::escape(QString(c));
        }
    }
    // Anchoring makes the pattern cover the whole name: "ppp" does not match "ppp0".
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

Plan planOf(const QByteArray& document, const QString& section, const QString& name) {
    const auto value = [&](const QString& key) { return platform::profileValue(document, section, key, QString()); };
    Plan plan;
    plan.name = name;
    plan.allowance = parseAllowance(value(AllowanceKeys[0]), value(AllowanceKeys[1]), value(AllowanceKeys[2]),
                                    value(AllowanceKeys[3]));
    if (!name.isEmpty()) {
        // parseAllowance is not told the section, so its problems get it here; parsePrices is
        // given it directly.
        for (AllowanceProblem& problem : plan.allowance.problems)
            problem.section = plan.section();
        const QString match = value(MatchKey);
        // Blank parts are dropped: "ppp0, ,Phone hotspot" gives two patterns.
        for (const QString& part : match.split(QLatin1Char(','))) {
            if (!part.trimmed().isEmpty())
                plan.match.append(part.trimmed());
        }
        // The name is used as a pattern, so "*", "?" or "[" in it keep their special meaning.
        if (plan.match.isEmpty())
            plan.match.append(name);
        // One expression for each pattern, in the same order; matches() relies on the equal counts
        // to use them.
        for (const QString& pattern : plan.match)
            plan.matchExpressions.append(patternExpression(pattern));
    }
    plan.prices = parsePrices(value, name.isEmpty() ? QString() : plan.section());
    return plan;
}

} // namespace

QString Plan::section() const {
    return name.isEmpty() ? AllowanceSection : AllowanceSection + QLatin1Char(' ') + name;
}

bool Plan::matches(const QString& connection) const {
    if (name.isEmpty())
        return true;
    // Only the counts are compared, so code that changes a pattern in place must renew its
    // expression too.
    if (matchExpressions.size() == match.size())
        return std::any_of(
            matchExpressions.cbegin(), matchExpressions.cend(),
            [&connection](const QRegularExpression& expression) { return expression.match(connection).hasMatch(); });
    return std::any_of(match.cbegin(), match.cend(),
                       [&connection](const QString& pattern) { return matchesPattern(pattern, connection); });
}

QList<AllowanceProblem> Plan::problems() const {
    return allowance.problems + prices.problems;
}

bool matchesPattern(const QString& pattern, const QString& name) {
    return patternExpression(pattern).match(name).hasMatch();
}

QList<Plan> plansFromProfile(const QByteArray& document) {
    QList<Plan> plans;
    const Plan all = planOf(document, AllowanceSection, QString());
    // A section that sets nothing but has problems is kept as well, so that they reach the caller
    // through problems().
    if (all.allowance.isSet() || all.prices.isPriced() || all.prices.budget || !all.problems().isEmpty())
        plans.append(all);
    const QString prefix = AllowanceSection + QLatin1Char(' ');
    for (const QString& section : platform::profileSections(document)) {
        if (!section.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // The name is trimmed for the plan, while planOf gets the section as the file spells it,
        // to look its keys up.
        const QString name = section.mid(prefix.size()).trimmed();
        if (!name.isEmpty())
            plans.append(planOf(document, section, name));
    }
    return plans;
}

QList<Plan> readPlans(const QString& fileName) {
    const platform::RegularFile file = platform::readRegularFile(platform::profilePath(fileName), MaxProfileBytes);
    if (file.status != platform::RegularFile::Status::Read)
        return {};
    return plansFromProfile(file.data);
}

namespace {

PlanCost costPeriod(const Plan& plan, const BillingPeriod& period, const history::HistoryLineList& lines,
                    const LineBytes& bytesOf, const platform::FormatSettings& settings, PeriodCosting& costing) {
    PlanCost cost;
    const platform::TDateTime start = fromLocalDateTime(period.start);
    const platform::TDateTime end = fromLocalDateTime(period.end);
    const int year = period.start.date().year();
    // The lines are in the order of the connections: the period's are the last ones, found from
    // the end back, then priced from the first on, as the included time is used up in that order.
    struct Line {
        qsizetype index;
        history::LineTimes times;
    };
    QList<Line> inPeriod;
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        history::LineTimes times;
        // A line whose times do not read is passed over and does not end the search.
        try {
            times = history::readLineTimes(lines.bytesAt(i), settings, year);
        } catch (const platform::ConvertError&) {
            continue;
        }
        // Stopping here relies on the lines being in order of their start: all earlier ones then
        // lie before the period too.
        if (times.start < start)
            break;
        // Lines from the period's end on are skipped without stopping. Prepending turns the
        // backward walk into line order again.
        if (times.start < end)
            inPeriod.prepend({i, times});
    }
    for (const Line& line : inPeriod) {
        if (!plan.matches(history::splitHistoryLine(lines.at(line.index)).connection))
            continue;
        Charge charge{toLocalDateTime(line.times.start), line.times.seconds, std::nullopt};
        if (bytesOf)
            charge.bytes = bytesOf(line.index, lines.bytesAt(line.index));
        // The connection is listed even if add() gives no cost for it.
        cost.connections.append({line.index, costing.add(charge)});
    }
    cost.total = costing.total();
    cost.complete = costing.complete();
    return cost;
}

} // namespace

PlanCost periodCost(const Plan& plan, const BillingPeriod& period, const history::HistoryLineList& lines,
                    const LineBytes& bytesOf, const platform::FormatSettings& settings) {
    PeriodCosting costing(plan.prices, plan.allowance);
    return costPeriod(plan, period, lines, bytesOf, settings, costing);
}

PeriodCosting periodCosting(const Plan& plan, const BillingPeriod& period, const history::HistoryLineList& lines,
                            const LineBytes& bytesOf, const platform::FormatSettings& settings) {
    // The costing is made here and filled through the reference, so it can be returned ready for
    // more charges; the list of connections is not needed.
    PeriodCosting costing(plan.prices, plan.allowance);
    costPeriod(plan, period, lines, bytesOf, settings, costing);
    return costing;
}

QList<std::optional<LineCost>> lineCosts(const QList<Plan>& plans, const history::HistoryLineList& lines,
                                         const LineBytes& bytesOf, const platform::FormatSettings& settings,
                                         int currentYear) {
    QList<std::optional<LineCost>> costs(lines.size());
    QList<qsizetype> priced;
    // Two passes put the named plans first. With [Allowance] at 0 and named plans at 1 and 2, all
    // priced, the order becomes 1, 2, 0.
    for (qsizetype p = 0; p < plans.size(); ++p) {
        if (plans[p].prices.isPriced() && !plans[p].name.isEmpty())
            priced.append(p);
    }
    for (qsizetype p = 0; p < plans.size(); ++p) {
        if (plans[p].prices.isPriced() && plans[p].name.isEmpty())
            priced.append(p);
    }
    // The result still has an empty entry for each line, so an empty list cannot be used to tell
    // that no plan is priced.
    if (priced.isEmpty())
        return costs;
    struct Running {
        std::optional<PeriodCosting> costing;
        BillingPeriod period;
    };
    // Indexed by a plan's place in `plans`, not in `priced`; the places of unpriced plans stay
    // unused.
    QList<Running> running(plans.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        history::LineTimes times;
        try {
            times = history::readLineTimes(lines.bytesAt(i), settings, currentYear);
        } catch (const platform::ConvertError&) {
            continue;
        }
        const QString name = history::splitHistoryLine(lines.at(i)).connection;
        // The first match takes the line alone, so it uses up nothing of the other plans it
        // matches. In costPeriod it would count in each of them.
        const auto plan =
            std::find_if(priced.cbegin(), priced.cend(), [&](qsizetype p) { return plans[p].matches(name); });
        if (plan == priced.cend())
            continue;
        const Plan& chosen = plans[*plan];
        Running& state = running[*plan];
        const QDateTime start = toLocalDateTime(times.start);
        // A start outside the plan's current period begins a new costing. With a reset on the 1st,
        // a line of 31 March and one of 2 April are priced apart, the second with nothing used up
        // yet.
        if (!state.costing || start < state.period.start || start >= state.period.end) {
            state.period = billingPeriod(chosen.allowance.resetDay, start);
            state.costing.emplace(chosen.prices, chosen.allowance);
        }
        Charge charge{start, times.seconds, std::nullopt};
        if (bytesOf)
            charge.bytes = bytesOf(i, lines.bytesAt(i));
        // A charge without a cost leaves the entry empty. The plan is stored as an index, which
        // also holds in a copy of the list.
        if (const std::optional<std::int64_t> minor = state.costing->add(charge))
            costs[i] = LineCost{*minor, *plan};
    }
    return costs;
}

} // namespace allowance
