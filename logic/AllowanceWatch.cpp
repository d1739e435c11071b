// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/AllowanceWatch.h"

#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/storage/Paths.h"
#include "platform/storage/Profile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <cmath>

namespace logic {

namespace {

// Keeps the allowance, the period's use and the told warnings in step with the settings file, the
// history and the clock. A change of the file restarts the settle timer, whose timeout leads to
// reload; a changed allowance or a changed history leads to recompute, which builds m_base. check
// combines m_base with the running connection, keeps the result in m_checked and passes new
// warnings to tell through the event loop. start has to run before any check, since it loads the
// told state; a volumes source set after it counts only from the next recompute.
bool sameConnection(const std::optional<RunningConnection>& a, const std::optional<RunningConnection>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->start == b->start && a->seconds == b->seconds && a->bytes == b->bytes;
}

} // namespace

AllowanceWatch::AllowanceWatch(const QString& settingsFile, LinesSource lines, RunningSource running,
                               const platform::Clocks& clocks, QObject* parent)
    : QObject(parent), m_settingsFile(settingsFile), m_lines(std::move(lines)), m_running(std::move(running)),
      m_clocks(clocks), m_watcher(new QFileSystemWatcher(this)), m_settle(new QTimer(this)) {
    // An editor saves in several steps (a temporary, a rename, the folder's times): read once
    // they are done.
    m_settle->setSingleShot(true);
    // Each signal starts the interval again, so a burst of them ends in one reading, 150 ms after
    // the last.
    m_settle->setInterval(150);
    connect(m_settle, &QTimer::timeout, this, &AllowanceWatch::settingsChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle, qOverload<>(&QTimer::start));
}

AllowanceWatch::~AllowanceWatch() = default;

void AllowanceWatch::start() {
    // The told state comes first because reload can end in a check, which would tell every reached
    // share again from an empty state. Watching begins before the reading, so that a change made
    // meanwhile is still noticed.
    m_told = readToldWarnings();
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
    // Runs again after every change: QFileSystemWatcher stops watching a file that was removed or
    // replaced, so the new one has to be added. Paths still watched are left alone.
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
    for (const AllowanceProblem& problem : allowance.problems) {
        const QString text = problem.text();
        // The text itself is the key, so a bad value that stays through several saves is told
        // once, while another text for the same key is told as new.
        if (!m_problemsSaid.contains(text)) {
            m_problemsSaid.insert(text);
            Q_EMIT this->problem(text);
        }
    }
    // The problems are told: an allowance that only differs in them has not changed.
    allowance.problems.clear();
    const bool changed = !(allowance == m_allowance);
    // The period's start is null until recompute has run. Without this test an allowance equal to
    // the default one, such as that of a missing file, would leave m_base without a period.
    const bool first = m_base.period.start.isNull();
    m_allowance = allowance;
    if (changed || first) {
        recompute();
        if (changed)
            Q_EMIT allowanceChanged();
    }
}

void AllowanceWatch::historyChanged() {
    recompute();
}

void AllowanceWatch::recompute() {
    // The kept result is matched by second and connection only, not by allowance or history. Left
    // valid, it would answer the check below with figures from before the change.
    m_checked.valid = false;
    if (!m_allowance.isSet()) {
        m_base = PeriodBase{billingPeriod(m_allowance.resetDay, toLocalDateTime(m_clocks.now())), {}};
        Q_EMIT periodChanged();
        return;
    }
    // Static, so that the reference below can bind to it or to the source's list without copying
    // either.
    static const history::HistoryLineList none;
    const history::HistoryLineList& lines = m_lines ? m_lines() : none;
    const LineBytes bytes = m_volumes ? billedBytes(m_volumes(lines)) : LineBytes();
    m_base =
        periodBase(m_allowance.resetDay, toLocalDateTime(m_clocks.now()), lines, bytes, platform::formatSettings());
    check(m_running ? m_running() : std::nullopt);
    Q_EMIT periodChanged();
}

std::optional<PeriodStatus> AllowanceWatch::status(const std::optional<RunningConnection>& running) const {
    if (!m_allowance.isSet())
        return std::nullopt;
    return periodStatus(m_allowance, m_base, toLocalDateTime(m_clocks.now()), running);
}

std::optional<PeriodStatus> AllowanceWatch::check(const std::optional<RunningConnection>& running) {
    if (!m_allowance.isSet())
        return std::nullopt;
    const platform::TDateTime wall = m_clocks.now();
    // Rounded to milliseconds before cutting to seconds: a product of 41999.9999 counts as 42000
    // and so as second 42, not 41.
    const qint64 second = std::llround(wall * platform::MSecsPerDay) / 1000;
    if (m_checked.valid && m_checked.second == second && sameConnection(m_checked.running, running))
        return m_checked.status;
    std::optional<PeriodStatus> now = periodStatus(m_allowance, m_base, toLocalDateTime(wall), running);
    m_checked = {true, second, running, now, allowanceTipText(*now)};
    WarningCheck check = checkWarnings(m_allowance, *now, m_told);
    // Compares the states, not the warnings: a new period changes the state without any warning,
    // and that has to be saved as well.
    if (!(check.told == m_told)) {
        // Noted at once, so the next tick does not find them again; told and saved from the
        // event loop, out of the tick.
        m_told = check.told;
        // The lambda holds its own copies, as check is gone when it runs. With this object as
        // context, the call is dropped if the object is destroyed first.
        QTimer::singleShot(0, this, [this, warnings = check.warnings, told = check.told] { tell(warnings, told); });
    }
    return now;
}

QString AllowanceWatch::tip(const std::optional<RunningConnection>& running) {
    // The result of check decides, not the kept text: after the limits are removed m_checked can
    // still hold an old tip.
    return check(running) ? m_checked.tip : QString();
}

void AllowanceWatch::tell(const QList<AllowanceWarning>& warnings, const ToldWarnings& told) {
    for (const AllowanceWarning& warning : warnings)
        Q_EMIT this->warning(warning);
    try {
        // If saving fails, m_told already has the shares, so they are not repeated in this run;
        // the next start reads the older file and may tell them again.
        saveToldWarnings(told);
    } catch (const std::exception& error) {
        Q_EMIT failed(QString::fromUtf8(error.what()));
    }
}

} // namespace logic
