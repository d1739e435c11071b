// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The allowance while the program runs: [Allowance] and the named plans ([Allowance NAME], each
// with its own period, use, cost and warnings) read at the start and again whenever the settings
// file changes, each period's use from the history computed when the history changes (a
// connection's start and end), and at every tick only the running connection added to them,
// with no I/O. A share newly reached is handed to the event loop, which tells it and notes it.

#include "logic/allowance/Allowance.h"
#include "logic/allowance/AllowanceWarnings.h"
#include "logic/allowance/BillingPeriod.h"
#include "logic/allowance/PlanStatus.h"
#include "logic/allowance/Plans.h"
#include "logic/history/HistoryLines.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileSystemWatcher;
class QTimer;

namespace platform {
class Clocks;
}

namespace allowance {

class AllowanceWatch : public QObject {
    Q_OBJECT
public:
    using LinesSource = std::function<const history::HistoryLineList&()>;
    using RunningSource = std::function<std::optional<RunningConnection>()>;
    // The recorded volumes of the history's lines (Monitor.usage matched to them); read when the
    // period's use is computed afresh, never in the tick.
    using VolumesSource = std::function<usage::LineVolumes(const history::HistoryLineList&)>;

    // `settingsFile`: the bare name of the settings file ("Monitor.ini") or a path.
    // The clocks are its owner's and outlive it.
    AllowanceWatch(const QString& settingsFile, LinesSource lines, RunningSource running,
                   const platform::Clocks& clocks, QObject* parent = nullptr);
    ~AllowanceWatch() override;

    // Reads the allowance and what was told, starts watching the settings file and checks once:
    // a share reached while the program was not running is told now.
    void start();

    // Where the period's bytes come from; without one, none are counted.
    void setVolumesSource(VolumesSource volumes) { m_volumes = std::move(volumes); }

    // Shows a warning on the desktop, its event as the summary ("Time allowance 80 % used") and
    // the warning with its figures as the body; false when nobody was shown it (no notification service, no tray
    // host). Without a teller a warning counts as told once signalled.
    using Teller = std::function<bool(const QString& summary, const QString& body, bool critical)>;
    void setTeller(Teller teller) { m_teller = std::move(teller); }
    // A warning nobody was shown is tried again this often (and at the next start).
    void setRetryInterval(int msecs);
    // The warnings reached but not shown to anybody yet.
    const QList<AllowanceWarning>& dueWarnings() const { return m_due; }

    const Allowance& allowance() const { return m_all.allowance; }
    bool isSet() const { return m_all.allowance.isSet(); }
    // Anything shows: [Allowance]'s limits, prices or budget, or a named plan.
    bool isWatched() const;
    // The running connection's bytes are needed: a plan limits or prices data.
    bool needsBytes() const;

    // Each plan the bus lists and its status now with the running connection, without I/O: a
    // priced [Allowance] first (its name empty), then the named plans in the file's order.
    struct PlanNow {
        Plan plan;
        PeriodStatus status;
    };
    QList<PlanNow> plans(const std::optional<RunningConnection>& running) const;

    // The history has a new line or was read again: the period's use is computed afresh.
    void historyChanged();
    // The settings file is read again now (also done by itself when it changes).
    void reload();

    // For the tick, without I/O: [Allowance]'s period status now with the running connection;
    // none without an allowance.
    std::optional<PeriodStatus> status(const std::optional<RunningConnection>& running) const;
    // The same, and the shares newly reached are told from the event loop. Computed once a
    // second of the clock or of the running connection; the ticks between get what it gave.
    std::optional<PeriodStatus> check(const std::optional<RunningConnection>& running);
    // The tooltip's lines of check(): [Allowance]'s, then a line for each named plan in use this
    // period; empty without any.
    QString tip(const std::optional<RunningConnection>& running);

    // The running connection changed other than by its seconds (a new reading of its counters):
    // checked now, and the next share timed afresh.
    void runningChanged();
    // How long until the running connection, going on as it does, reaches a share of any plan
    // not told yet by its seconds (its time, or what its time costs), to the clock's full second
    // at which its seconds reach it: 0 when one is reached now;
    // none without a running connection or when none is reached this period. Without I/O.
    std::optional<qint64> msecsToNextShare() const;

Q_SIGNALS:
    // One for each share of a limit newly reached in a period.
    void warning(const allowance::AllowanceWarning& warning);
    // One for each bad value of the section, once while the program runs.
    void problem(const QString& text);
    // A new allowance took effect.
    void allowanceChanged();
    // The period's use of the history was computed afresh (the history or the allowance changed).
    void periodChanged();
    // Telling a warning or noting it failed; the text names the file and the reason.
    void failed(const QString& text);

private:
    // What the plans are at a moment with a running connection, against what was told.
    struct Evaluation {
        std::optional<PeriodStatus> all; // [Allowance]'s, where it is watched
        QStringList tip;
        QList<AllowanceWarning> warnings;
        ToldState told;
    };
    Evaluation evaluate(const QDateTime& local, const std::optional<RunningConnection>& running, bool withTip) const;
    // The single check when the next share comes, so that a share is told on time also with
    // nobody checking every second (no window); armed at each change of the period, the
    // settings or the running connection.
    void timeNextShare();
    void settingsChanged();
    void watchSettings();
    void recompute();
    void tell(const QList<AllowanceWarning>& warnings, const ToldState& told);
    // Shows every due warning as one message; what was told is saved only once somebody saw it.
    void tellDue();

    QString m_settingsFile;
    LinesSource m_lines;
    RunningSource m_running;
    const platform::Clocks& m_clocks;
    VolumesSource m_volumes;
    Plan m_all; // [Allowance]: its limits and its prices
    PlanBase m_base;
    struct Watched {
        Plan plan;
        PlanBase base;
    };
    QList<Watched> m_plans; // the named plans that have something to show, in the file's order
    ToldState m_told;
    QSet<QString> m_problemsSaid;
    // What check() last gave, and for what.
    struct Checked {
        bool valid = false;
        qint64 second = 0;
        std::optional<RunningConnection> running;
        std::optional<PeriodStatus> status;
        QString tip;
    } m_checked;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
    Teller m_teller;
    QList<AllowanceWarning> m_due; // at most one a limit, the highest share
    ToldState m_toldWithDue;       // what is told once the due warnings are
    QSet<QString> m_saidOnConsole; // a warning nobody saw goes to standard error once
    QTimer* m_retry = nullptr;
    QTimer* m_nextShare = nullptr;
};

} // namespace allowance
