// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/Plans.h"

#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryTree.h"
#include "logic/history/PieceWalk.h"
#include "platform/Errors.h"
#include "platform/storage/Profile.h"
#include "platform/storage/RegularFile.h"

#include <QRegularExpression>

#include <algorithm>

namespace allowance {

namespace {

const QString MatchKey = QStringLiteral("Match");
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
            const qsizetype close = pattern.indexOf(u']', i + 2);
            if (close < 0) {
                expression += QStringLiteral("\\[");
                continue;
            }
            QString set = pattern.mid(i + 1, close - i - 1);
            if (set.startsWith(u'!'))
                set[0] = u'^';
            set.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            expression += QLatin1Char('[') + set + QLatin1Char(']');
            i = close;
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(expression));
}

Plan planOf(const QByteArray& document, const QString& section, const QString& name) {
    const auto value = [&](const QString& key) { return platform::profileValue(document, section, key, QString()); };
    Plan plan;
    plan.name = name;
    plan.allowance = parseAllowance(value(AllowanceKeys[0]), value(AllowanceKeys[1]), value(AllowanceKeys[2]),
                                    value(AllowanceKeys[3]));
    if (!name.isEmpty()) {
        for (AllowanceProblem& problem : plan.allowance.problems)
            problem.section = plan.section();
        const QString match = value(MatchKey);
        for (const QString& part : match.split(QLatin1Char(','))) {
            if (!part.trimmed().isEmpty())
                plan.match.append(part.trimmed());
        }
        if (plan.match.isEmpty())
            plan.match.append(name);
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
    if (all.allowance.isSet() || all.prices.isPriced() || all.prices.budget || !all.problems().isEmpty())
        plans.append(all);
    const QString prefix = AllowanceSection + QLatin1Char(' ');
    for (const QString& section : platform::profileSections(document)) {
        if (!section.startsWith(prefix, Qt::CaseInsensitive))
            continue;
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
        try {
            times = history::readLineTimes(lines.bytesAt(i), settings, year);
        } catch (const platform::ConvertError&) {
            continue;
        }
        if (times.start < start)
            break;
        if (times.start < end)
            inPeriod.prepend({i, times});
    }
    for (const Line& line : inPeriod) {
        if (!plan.matches(history::splitHistoryLine(lines.at(line.index)).connection))
            continue;
        Charge charge{toLocalDateTime(line.times.start), line.times.seconds, std::nullopt};
        if (bytesOf)
            charge.bytes = bytesOf(line.index, lines.bytesAt(line.index));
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
    PeriodCosting costing(plan.prices, plan.allowance);
    costPeriod(plan, period, lines, bytesOf, settings, costing);
    return costing;
}

namespace {

// A line as its costing needs it, read apart from the others (on a thread of its own).
struct ReadLine {
    qsizetype plan = -1; // in the plans; -1 where no priced plan takes it or it does not read
    QDateTime start;
    qint64 startMsecs = 0; // since the epoch, valid starts only
    qint64 seconds = 0;
};

} // namespace

QList<std::optional<LineCost>> lineCosts(const QList<Plan>& plans, const history::HistoryLineList& lines,
                                         const LineBytes& bytesOf, const platform::FormatSettings& settings,
                                         int currentYear) {
    QList<std::optional<LineCost>> costs(lines.size());
    QList<qsizetype> priced;
    for (qsizetype p = 0; p < plans.size(); ++p) {
        if (plans[p].prices.isPriced() && !plans[p].name.isEmpty())
            priced.append(p);
    }
    for (qsizetype p = 0; p < plans.size(); ++p) {
        if (plans[p].prices.isPriced() && plans[p].name.isEmpty())
            priced.append(p);
    }
    if (priced.isEmpty())
        return costs;
    // [Allowance] takes every name: first in line, it needs no line's name.
    const bool byName = !plans[priced.front()].name.isEmpty();
    // Reading a line's times, its name and its local start is most of the work and needs no other
    // line: it is done in pieces on threads. The costing goes through them in order on this
    // thread, as each period's included time is used up in the order of the connections.
    const std::vector<history::HistoryLineList::Piece> pieces = lines.pieces(qsizetype(1) << 18);
    const auto readPiece = [&](qsizetype k, std::vector<ReadLine>& read) {
        read.clear();
        const platform::LocalZone zone;
        pieces[size_t(k)].forEachLine([&](qsizetype, QByteArrayView bytes) {
            ReadLine& line = read.emplace_back();
            history::LineTimes times;
            try {
                times = history::readLineTimes(bytes, settings, currentYear);
            } catch (const platform::ConvertError&) {
                return;
            }
            if (byName) {
                const QString name = history::splitHistoryLine(history::decodeLine(bytes)).connection;
                const auto plan =
                    std::find_if(priced.cbegin(), priced.cend(), [&](qsizetype p) { return plans[p].matches(name); });
                if (plan == priced.cend())
                    return;
                line.plan = *plan;
            } else {
                line.plan = priced.front();
            }
            line.start = toLocalDateTime(times.start, zone);
            line.startMsecs = line.start.isValid() ? line.start.toMSecsSinceEpoch() : 0;
            line.seconds = times.seconds;
        });
    };
    struct Running {
        std::optional<PeriodCosting> costing;
        BillingPeriod period;
        // The period's ends as moments: a local time is compared through the zone's rules each
        // time, a moment at once.
        qint64 startMsecs = 0;
        qint64 endMsecs = 0;
        bool inPeriod(const QDateTime& start, qint64 msecs) const {
            if (!start.isValid() || !period.start.isValid() || !period.end.isValid())
                return !(start < period.start || start >= period.end);
            return msecs >= startMsecs && msecs < endMsecs;
        }
    };
    QList<Running> running(plans.size());
    qsizetype i = 0;
    const auto price = [&](const std::vector<ReadLine>& read) {
        for (const ReadLine& line : read) {
            const qsizetype at = i++;
            if (line.plan < 0)
                continue;
            const Plan& chosen = plans[line.plan];
            Running& state = running[line.plan];
            if (!state.costing || !state.inPeriod(line.start, line.startMsecs)) {
                state.period = billingPeriod(chosen.allowance.resetDay, line.start);
                state.startMsecs = state.period.start.isValid() ? state.period.start.toMSecsSinceEpoch() : 0;
                state.endMsecs = state.period.end.isValid() ? state.period.end.toMSecsSinceEpoch() : 0;
                state.costing.emplace(chosen.prices, chosen.allowance);
            }
            Charge charge{line.start, line.seconds, std::nullopt};
            if (bytesOf)
                charge.bytes = bytesOf(at, lines.bytesAt(at));
            if (const std::optional<std::int64_t> minor = state.costing->add(charge))
                costs[at] = LineCost{*minor, line.plan};
        }
    };
    const int threads = history::pieceThreads();
    history::walkInOrder<std::vector<ReadLine>>(qsizetype(pieces.size()), threads, 2 * qsizetype(threads), readPiece,
                                                price);
    return costs;
}

} // namespace allowance
