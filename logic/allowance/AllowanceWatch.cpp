// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/allowance/AllowanceWatch.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/storage/Paths.h"
#include "platform/storage/Profile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace allowance {

namespace {

bool sameConnection(const std::optional<RunningConnection>& a, const std::optional<RunningConnection>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->start == b->start && a->seconds == b->seconds && a->bytes == b->bytes && a->name == b->name;
}

// A plan as it is compared for a change: its problems are told already.
Plan withoutProblems(Plan plan) {
    plan.allowance.problems.clear();
    plan.prices.problems.clear();
    return plan;
}

} // namespace

AllowanceWatch::AllowanceWatch(const QString& settingsFile, LinesSource lines, RunningSource running,
                               const platform::Clocks& clocks, QObject* parent)
    : QObject(parent), m_settingsFile(settingsFile), m_lines(std::move(lines)), m_running(std::move(running)),
      m_clocks(clocks), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this)), m_retry(new QTimer(this)),
      m_nextShare(new QTimer(this)) {
    // A share is due at a second of the running connection: a coarse timer could wake early.
    m_nextShare->setSingleShot(true);
    m_nextShare->setTimerType(Qt::PreciseTimer);
    connect(m_nextShare, &QTimer::timeout, this, [this] {
        try {
            runningChanged();
        } catch (const std::exception& error) {
            Q_EMIT failed(QString::fromUtf8(error.what()));
        }
    });
    // A desktop may come (a notification service started on demand, a tray host) while the
    // program runs: what nobody saw is tried again now and then, never at a tick.
    m_retry->setSingleShot(true);
    m_retry->setInterval(60000);
    connect(m_retry, &QTimer::timeout, this, [this] {
        try {
            tellDue();
        } catch (const std::exception& error) {
            Q_EMIT failed(QString::fromUtf8(error.what()));
        }
    });
    // An editor saves in several steps (a temporary, a rename, the folder's times): read once
    // they are done.
    m_settle->setSingleShot(true);
    m_settle->setInterval(150);
    connect(m_settle, &QTimer::timeout, this, &AllowanceWatch::settingsChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
}

AllowanceWatch::~AllowanceWatch() = default;

void AllowanceWatch::start() {
    m_told = readToldState();
    watchSettings();
    reload();
}

void AllowanceWatch::watchSettings() {
    const QString path = platform::profilePath(m_settingsFile);
    const QFileInfo file(path);
    // The folder sees the file replaced by a rename or made anew; the file sees an edit in place.
    // Until the folder exists, its parent stands in.
    QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        folder = QFileInfo(folder).absolutePath();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.contains(folder))
        m_watcher->addPath(folder);
    if (file.isFile() && !watched.contains(path))
        m_watcher->addPath(path);
}

void AllowanceWatch::settingsChanged() {
    // Run from the event loop: nothing may escape into it.
    try {
        watchSettings();
        reload();
    } catch (const std::exception& error) {
        Q_EMIT failed(QString::fromUtf8(error.what()));
    }
}

void AllowanceWatch::reload() {
    Allowance allowance = readAllowance(m_settingsFile);
    QList<AllowanceProblem> problems = allowance.problems;
    const QList<Plan> plans = readPlans(m_settingsFile);
    for (const Plan& plan : plans)
        problems += plan.problems();
    for (const AllowanceProblem& problem : problems) {
        const QString text = problem.text();
        if (!m_problemsSaid.contains(text)) {
            m_problemsSaid.insert(text);
            Q_EMIT this->problem(text);
        }
    }
    // The problems are told: an allowance that only differs in them has not changed.
    allowance.problems.clear();
    Plan all;
    QList<Watched> named;
    for (const Plan& plan : plans) {
        if (plan.name.isEmpty())
            all = withoutProblems(plan);
        else if (allowance::isWatched(plan))
            named.append({withoutProblems(plan), {}});
    }
    // [Allowance]'s limits as they have always been read; the plan adds its prices.
    all.allowance = allowance;
    const bool plansChanged = !std::equal(named.cbegin(), named.cend(), m_plans.cbegin(), m_plans.cend(),
                                          [](const Watched& a, const Watched& b) { return a.plan == b.plan; });
    const bool changed = !(all == m_all) || plansChanged;
    const bool first = m_base.base.period.start.isNull();
    m_all = all;
    if (plansChanged)
        m_plans = named;
    if (changed || first) {
        recompute();
        if (changed)
            Q_EMIT allowanceChanged();
    }
}

bool AllowanceWatch::isWatched() const {
    return allowance::isWatched(m_all) || !m_plans.isEmpty();
}

bool AllowanceWatch::needsBytes() const {
    const auto needs = [](const Plan& plan) { return plan.allowance.bytes.has_value() || plan.prices.pricesData(); };
    return needs(m_all) || std::any_of(m_plans.cbegin(), m_plans.cend(),
                                       [&needs](const Watched& watched) { return needs(watched.plan); });
}

void AllowanceWatch::historyChanged() {
    recompute();
}

void AllowanceWatch::recompute() {
    m_checked.valid = false;
    const QDateTime now = toLocalDateTime(m_clocks.now());
    if (!isWatched()) {
        m_base = PlanBase{PeriodBase{billingPeriod(m_all.allowance.resetDay, now), {}}, std::nullopt};
        m_nextShare->stop();
        Q_EMIT periodChanged();
        return;
    }
    static const history::HistoryLineList none;
    const history::HistoryLineList& lines = m_lines ? m_lines() : none;
    const LineBytes bytes = m_volumes ? billedBytes(m_volumes(lines)) : LineBytes();
    const platform::FormatSettings& settings = platform::formatSettings();
    m_base = allowance::isWatched(m_all)
                 ? planBase(m_all, now, lines, bytes, settings)
                 : PlanBase{PeriodBase{billingPeriod(m_all.allowance.resetDay, now), {}}, std::nullopt};
    for (Watched& watched : m_plans)
        watched.base = planBase(watched.plan, now, lines, bytes, settings);
    runningChanged();
    Q_EMIT periodChanged();
}

std::optional<PeriodStatus> AllowanceWatch::status(const std::optional<RunningConnection>& running) const {
    if (!allowance::isWatched(m_all))
        return std::nullopt;
    return planStatus(m_all, m_base, toLocalDateTime(m_clocks.now()), running);
}

QList<AllowanceWatch::PlanNow> AllowanceWatch::plans(const std::optional<RunningConnection>& running) const {
    QList<PlanNow> plans;
    const QDateTime now = toLocalDateTime(m_clocks.now());
    if (m_all.prices.isPriced() || m_all.prices.budget)
        plans.append({m_all, planStatus(m_all, m_base, now, running)});
    for (const Watched& watched : m_plans)
        plans.append({watched.plan, planStatus(watched.plan, watched.base, now, running)});
    return plans;
}

AllowanceWatch::Evaluation
AllowanceWatch::evaluate(const QDateTime& local, const std::optional<RunningConnection>& running, bool withTip) const {
    Evaluation evaluation;
    evaluation.told = m_told;
    if (allowance::isWatched(m_all)) {
        evaluation.all = planStatus(m_all, m_base, local, running);
        if (withTip) {
            if (const QString limits = allowanceTipText(*evaluation.all); !limits.isEmpty())
                evaluation.tip << limits;
            if (const QString cost = costTipLine(*evaluation.all); !cost.isEmpty())
                evaluation.tip << cost;
        }
        WarningCheck check = checkWarnings(m_all.allowance, *evaluation.all, evaluation.told.all);
        evaluation.told.all = check.told;
        evaluation.warnings += check.warnings;
    }
    for (const Watched& watched : m_plans) {
        const PeriodStatus status = planStatus(watched.plan, watched.base, local, running);
        if (withTip && inUse(status, watched.plan, running))
            evaluation.tip << planTipLine(watched.plan, status);
        WarningCheck check = checkWarnings(watched.plan.allowance, status,
                                           evaluation.told.plans.value(watched.plan.name), watched.plan.name);
        // A plan that never warned leaves the state file as it was.
        if (!check.warnings.isEmpty() || evaluation.told.plans.contains(watched.plan.name))
            evaluation.told.plans.insert(watched.plan.name, check.told);
        evaluation.warnings += check.warnings;
    }
    return evaluation;
}

std::optional<PeriodStatus> AllowanceWatch::check(const std::optional<RunningConnection>& running) {
    if (!isWatched())
        return std::nullopt;
    const platform::TDateTime wall = m_clocks.now();
    const qint64 second = std::llround(wall * platform::MSecsPerDay) / 1000;
    if (m_checked.valid && m_checked.second == second && sameConnection(m_checked.running, running))
        return m_checked.status;
    const Evaluation evaluation = evaluate(toLocalDateTime(wall), running, true);
    m_checked = {true, second, running, evaluation.all, evaluation.tip.join(QLatin1Char('\n'))};
    if (!(evaluation.told == m_told)) {
        // Noted at once, so the next tick does not find them again; told and saved from the
        // event loop, out of the tick.
        m_told = evaluation.told;
        QTimer::singleShot(0, this,
                           [this, warnings = evaluation.warnings, told = evaluation.told] { tell(warnings, told); });
    }
    return evaluation.all;
}

void AllowanceWatch::runningChanged() {
    check(m_running ? m_running() : std::nullopt);
    timeNextShare();
}

std::optional<qint64> AllowanceWatch::msecsToNextShare() const {
    const std::optional<RunningConnection> running = m_running ? m_running() : std::nullopt;
    if (!running || !isWatched())
        return std::nullopt;
    const platform::TDateTime wall = m_clocks.now();
    const QDateTime local = toLocalDateTime(wall);
    // Looked for within the earliest period; a timer reaches some 24 days at most, and beyond
    // them the search is made again.
    constexpr qint64 FarthestSeconds = 24 * 86400;
    qint64 horizon = FarthestSeconds;
    bool capped = true;
    const auto within = [&](const BillingPeriod& period) {
        // Its last second: at its end the use starts again.
        const qint64 left = local.secsTo(period.end) - 1;
        if (left <= horizon) {
            horizon = left;
            capped = false;
        }
    };
    if (allowance::isWatched(m_all))
        within(m_base.base.period);
    for (const Watched& watched : m_plans)
        within(watched.base.base.period);
    // The use only grows with the connection's seconds, so the first second that reaches a share
    // is found by halving, with the very rule a check tells by.
    const auto reached = [&](qint64 seconds) {
        RunningConnection later = *running;
        later.seconds += seconds;
        const QDateTime then = toLocalDateTime(wall + double(seconds) / 86400);
        return !evaluate(then, later, false).warnings.isEmpty();
    };
    if (reached(0))
        return 0;
    if (horizon < 1)
        return std::nullopt;
    if (!reached(horizon))
        return capped ? std::optional<qint64>(horizon * 1000) : std::nullopt;
    qint64 below = 0;
    qint64 at = horizon;
    while (at - below > 1) {
        const qint64 middle = below + (at - below) / 2;
        (reached(middle) ? at : below) = middle;
    }
    // A connection's seconds count the clock's full seconds (ConnectionSpan): the next one comes
    // at the clock's next full second, not a whole second from now.
    const qint64 intoSecond = std::llround(wall * platform::MSecsPerDay) % 1000;
    return at * 1000 - intoSecond;
}

void AllowanceWatch::timeNextShare() {
    const std::optional<qint64> msecs = msecsToNextShare();
    if (!msecs) {
        m_nextShare->stop();
        return;
    }
    // A moment after the second is full, so that the connection's seconds read it.
    m_nextShare->start(int(*msecs + 50));
}

QString AllowanceWatch::tip(const std::optional<RunningConnection>& running) {
    if (!isWatched())
        return {};
    check(running);
    return m_checked.tip;
}

void AllowanceWatch::setRetryInterval(int msecs) {
    m_retry->setInterval(msecs);
}

void AllowanceWatch::tell(const QList<AllowanceWarning>& warnings, const ToldState& told) {
    // The warnings of a plan's period that has ended are no news any more.
    const auto periodOf = [&told](const QString& plan) {
        return plan.isEmpty() ? told.all.periodStart : told.plans.value(plan).periodStart;
    };
    m_due.removeIf([&periodOf](const AllowanceWarning& due) { return due.periodStart != periodOf(due.plan); });
    for (const AllowanceWarning& warning : warnings) {
        Q_EMIT this->warning(warning);
        // A higher share of a limit says all a lower one would have.
        m_due.removeIf(
            [&warning](const AllowanceWarning& due) { return due.limit == warning.limit && due.plan == warning.plan; });
        m_due.append(warning);
    }
    m_toldWithDue = told;
    tellDue();
}

void AllowanceWatch::tellDue() {
    if (m_due.isEmpty())
        return;
    QStringList texts;
    QStringList summaries;
    bool critical = false;
    for (const AllowanceWarning& warning : m_due) {
        texts << warning.text;
        summaries << warning.summary;
        critical = critical || warning.critical;
    }
    // Several at once go as one message: balloons would replace each other. Its summary names
    // each event; its body has each warning whole, a line each, so that every figure keeps its
    // limit and the text reads the same on standard error and in the tray's message.
    const QString summary = summaries.join(QStringLiteral(", "));
    const QString body = texts.join(QLatin1Char('\n'));
    if (m_teller && !m_teller(summary, body, critical)) {
        // Nobody saw it: said where somebody may read it, and still due, here and at the next start.
        for (const QString& line : texts) {
            if (!m_saidOnConsole.contains(line)) {
                m_saidOnConsole.insert(line);
                std::fprintf(stderr, "konnarit: %s\n", qPrintable(line));
            }
        }
        m_retry->start();
        return;
    }
    m_due.clear();
    m_retry->stop();
    try {
        saveToldState(m_toldWithDue);
    } catch (const std::exception& error) {
        Q_EMIT failed(QString::fromUtf8(error.what()));
    }
}

} // namespace allowance
