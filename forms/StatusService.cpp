// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/StatusService.h"

#include "forms/MainMon.h"
#include "logic/Duration.h"
#include "logic/HistoryFile.h"
#include "platform/desktop/Guard.h"

#include <QAction>
#include <QApplication>
#include <QDBusMessage>
#include <QLabel>

#include <cmath>

namespace {

// A date-time text of the history ("12/21/2026 08:05:09", or the date alone at midnight) read back.
std::optional<platform::TDateTime> readDateTime(const QString& text) {
    // Everything after the first space counts as the time, so "12/21/2026 08:05:09" splits into
    // "12/21/2026" and "08:05:09", and a designator after a further space stays with the time.
    const QString date = text.section(QLatin1Char(' '), 0, 0);
    const QString time = text.section(QLatin1Char(' '), 1);
    const std::optional<platform::TDateTime> day = platform::tryParseDate(date);
    if (!day)
        return std::nullopt;
    if (time.isEmpty())
        return day;
    const std::optional<platform::TDateTime> clock = platform::tryParseTime(time);
    if (!clock)
        return std::nullopt;
    // A date-time counts in days, so the clock adds a fraction: 08:05:09 is 29109 of 86400
    // seconds, about 0.337.
    return *day + *clock;
}

} // namespace

StatusService::StatusService(TForm1& form, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_form(form), m_bus(bus) {
    m_secondTimer.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, some 50 ms in a second, which could fire
    // before the turn despite the 20 ms margin.
    m_secondTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_secondTimer, &QTimer::timeout, this, [this] { platform::guarded([this] { refresh(); }); });
    connect(&m_form, &TForm1::lineStateChanged, this, [this] { platform::guarded([this] { refresh(); }); });
    // The starting state is the baseline for refresh(), so a connection already timed here is
    // adopted without a ConnectionStarted signal.
    m_shown = take();
    if (m_form.ConnectStart != 0) {
        m_start = m_form.ConnectStart;
        m_linesAtStart = m_form.HistoryLines.size();
        armSecondTimer();
    }
    if (m_bus.isConnected())
        m_registered = m_bus.registerObject(logic::StatusObjectPath, this,
                                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                                QDBusConnection::ExportAllProperties);
}

StatusService::~StatusService() {
    if (m_registered)
        m_bus.unregisterObject(logic::StatusObjectPath);
}

logic::StatusSnapshot StatusService::take() const {
    logic::StatusSnapshot snapshot;
    snapshot.statusText = m_form.Label1->text();
    snapshot.state = logic::stateOfStatusText(snapshot.statusText);
    // A ConnectStart of 0 means no connection is timed. connectionStart then stays empty, which
    // refresh() relies on to tell starts from ends.
    if (m_form.ConnectStart != 0) {
        snapshot.connectionName = m_form.ConnectionName;
        snapshot.connectionStart = logic::isoDateTime(m_form.ConnectStart);
        snapshot.elapsed = monitor::elapsedSeconds(m_form.ConnectStart, platform::now());
    }
    snapshot.totalSeconds = m_form.TotalSeconds;
    return snapshot;
}

// Call only while ConnectStart is set. At 12345 ms into a connection, 345 ms of the second have
// passed, so the wait is 655 + 20 = 675 ms. A clock set back before the start gives a negative
// remainder, which counts as 0.
void StatusService::armSecondTimer() {
    const double sinceStart = (platform::now() - m_form.ConnectStart) * platform::MSecsPerDay;
    const qint64 intoSecond = std::llround(sinceStart) % 1000;
    // A little after the turn, so that the second read then is the new one.
    m_secondTimer.start(int(1000 - (intoSecond < 0 ? 0 : intoSecond)) + 20);
}

void StatusService::refresh() {
    const logic::StatusSnapshot now = take();
    const bool started = m_shown.connectionStart.isEmpty() && !now.connectionStart.isEmpty();
    // A start that changes straight to another one also counts as an end, even if no idle state
    // was seen between them.
    const bool ended = !m_shown.connectionStart.isEmpty() && now.connectionStart != m_shown.connectionStart;
    // This must come before m_start and m_linesAtStart are overwritten below, as they still
    // describe the connection that ended.
    if (ended)
        endedFromHistory();
    const QVariantMap changed = logic::changedProperties(m_shown, now);
    m_shown = now;
    if (m_registered && !changed.isEmpty()) {
        QDBusMessage signal =
            QDBusMessage::createSignal(logic::StatusObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                       QStringLiteral("PropertiesChanged"));
        // The signal carries the interface, the changed values and the names of invalidated
        // properties; that last list is empty because the new values are sent along.
        signal << logic::StatusInterface << changed << QStringList();
        m_bus.send(signal);
    }
    // When one connection replaces another, started is false because the old start was not empty,
    // so the second condition announces the new one.
    if (started || (ended && !now.connectionStart.isEmpty())) {
        m_start = m_form.ConnectStart;
        m_linesAtStart = m_form.HistoryLines.size();
        Q_EMIT ConnectionStarted(now.connectionName, now.connectionStart);
    }
    // The timer is single-shot, so each refresh arms it anew from the current clock and delays do
    // not add up.
    if (m_form.ConnectStart != 0)
        armSecondTimer();
    else
        m_secondTimer.stop();
}

// With 12 lines at the start, a count still at 12 means nothing was added and no signal goes out.
// An end that cannot be read is sent as an empty text, a duration as 0 seconds.
void StatusService::endedFromHistory() {
    // The line the end of the connection added, as it was written.
    if (m_form.HistoryLines.size() <= m_linesAtStart)
        return;
    const QString line = m_form.HistoryLines.last();
    const history::HistoryFields fields = history::splitHistoryLine(line);
    const std::optional<platform::TDateTime> end = readDateTime(fields.end);
    const std::optional<std::int32_t> seconds = monitor::durationToSeconds(fields.duration);
    Q_EMIT ConnectionEnded(fields.connection, logic::isoDateTime(m_start), end ? logic::isoDateTime(*end) : QString(),
                           seconds.value_or(0), 0, 0);
}

void StatusService::Show() {
    platform::guarded([this] {
        if (m_form.Reduced1->isChecked() && !m_form.isVisible())
            m_form.Reduced1Click();
        // Visibility is asked again because the click above may have changed it.
        if (m_form.isVisible()) {
            m_form.raise();
            m_form.activateWindow();
        }
    });
}

void StatusService::Toggle() {
    platform::guarded([this] { m_form.Reduced1Click(); });
}

void StatusService::ShowHistory() {
    if (!m_form.History1->isEnabled() || m_form.ConnectStart != 0 || QApplication::activeModalWidget()) {
        // An error reply needs a D-Bus call to answer; a direct call from within the program just
        // returns.
        if (calledFromDBus())
            sendErrorReply(QStringLiteral("org.konnarit.Konnarit1.Error.NotNow"),
                           QStringLiteral("The history opens only when no connection is timed and no other window of "
                                          "the program waits for an answer."));
        return;
    }
    // Later, from the event loop: the history window runs a loop of its own, and the caller
    // must have its answer first.
    QTimer::singleShot(0, &m_form, [this] { platform::guarded([this] { m_form.History1Click(); }); });
}
