// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of connections and the running total: the window's side of the accounting.
#include "forms/MainMon.h"

#include "logic/AllowanceWatch.h"
#include "platform/Errors.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Notification.h"

#include <QAction>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// A failed step of a connection's accounting must not cost the connection: the error is shown
// once the line callback has returned, and the remaining steps run.
void showLater(const std::shared_ptr<platform::MessageBoxes>& boxes, const QString& text) {
    QTimer::singleShot(0, [boxes, text] { platform::showException(*boxes, platform::Error(text)); });
}

} // namespace

void TForm1::MConnect() {
    if (!m_accounting->start(GetConnections()))
        return;
    try {
        refreshHistoryWindow();
    } catch (const std::exception& error) {
        showLater(m_services.boxes, QString::fromUtf8(error.what()));
    }
    History1->setEnabled(false);
    m_liveVolume.reset();
    updateCounterTimer();
}

void TForm1::MDisConnect() {
    const bool ended = m_accounting->end(callVolume(m_endingCall)).has_value();
    m_liveVolume.reset();
    updateCounterTimer();
    if (!ended)
        return;
    History1->setEnabled(true);
    IconFrame = 1;
    MonitorIcon();
}

std::optional<usage::Volume> TForm1::callVolume(platform::tapi::HCALL call) {
    platform::tapi::LINECALLCOUNTERS counters;
    if (call == 0 || telephony().lineGetCallCounters(call, &counters) != 0)
        return std::nullopt;
    return usage::Volume{counters.bytesReceived, counters.bytesSent};
}

void TForm1::setCountersWanted(bool wanted) {
    m_countersForStatus = wanted;
    updateCounterTimer();
}

void TForm1::updateCounterTimer() {
    const bool dataLimit = m_allowance && m_allowance->allowance().bytes.has_value();
    const bool wanted = m_accounting->running() && m_lineCalls.timed() != 0 && (dataLimit || m_countersForStatus);
    if (!wanted) {
        if (m_countersTimer) {
            m_countersTimer->stop();
            m_countersFollowUp->stop();
        }
        return;
    }
    if (!m_countersTimer) {
        // The line answers with its last reading and asks the kernel for the next when that is ten
        // seconds old: the answer is taken a moment later.
        m_countersTimer = new QTimer(this);
        m_countersTimer->setInterval(10000);
        m_countersTimer->setTimerType(Qt::PreciseTimer);
        m_countersFollowUp = new QTimer(this);
        m_countersFollowUp->setSingleShot(true);
        m_countersFollowUp->setInterval(250);
        const auto read = [this] { platform::guarded(m_services.boxes, [this] { readLiveCounters(); }); };
        connect(m_countersTimer, &QTimer::timeout, this, [this, read] {
            read();
            m_countersFollowUp->start();
        });
        connect(m_countersFollowUp, &QTimer::timeout, this, read);
    }
    if (!m_countersTimer->isActive())
        m_countersTimer->start();
}

void TForm1::readLiveCounters() {
    if (!m_accounting->running())
        return;
    const std::optional<usage::Volume> volume = callVolume(m_lineCalls.timed());
    if (!volume || volume == m_liveVolume)
        return;
    m_liveVolume = volume;
    Q_EMIT liveVolumeChanged();
}

std::int32_t TForm1::LoadTotaly() {
    return m_accounting->loadTotal();
}

void TForm1::SaveTotaly(std::int32_t total) {
    m_accounting->saveTotal(total);
}

QString TForm1::GetConnections() {
    using namespace platform::ras;
    QString result;
    RASCONNA buffer[4];
    std::memset(buffer, 0, sizeof buffer);
    buffer[0].dwSize = sizeof(RASCONNA);
    std::uint32_t size = sizeof buffer;
    std::uint32_t count = 0;
    const std::uint32_t rc = m_services.ras->RasEnumConnectionsA(buffer, &size, &count);
    if (rc != 0 && rc != ERROR_BUFFER_TOO_SMALL)
        return result;
    for (std::uint32_t i = 0; i < count && i < 4; ++i) {
        const char* name = buffer[i].szEntryName;
        result += QString::fromUtf8(name, qsizetype(strnlen(name, sizeof buffer[i].szEntryName)));
    }
    return result;
}

void TForm1::createAccounting() {
    m_history = std::make_unique<logic::HistoryStore>();
    m_totalStore = std::make_unique<logic::TotalStore>();
    m_accounting = std::make_unique<logic::ConnectionAccounting>(*m_history, *m_totalStore, *m_services.clocks);
    m_journal = std::make_unique<logic::ConnectionJournal>();
    m_accounting->setJournal(m_journal.get());
    // Only the tests shorten the heartbeat, so that a kill's loss is seen in seconds, not minutes.
    bool shortened = false;
    const int heartbeat = qEnvironmentVariableIntValue("KONNARIT_HEARTBEAT_MS", &shortened);
    if (shortened && heartbeat > 0 && heartbeat < m_accounting->heartbeatInterval())
        m_accounting->setHeartbeatInterval(heartbeat);
    // Timing starts once the settings file has said whether it is on.
    m_accounting->setEnabled(false);
    m_accounting->setErrorSink([boxes = m_services.boxes](const QString& text) { showLater(boxes, text); });
    // The journal keeps what the connection has carried, so that a kill loses at most a heartbeat's
    // bytes: read for the heartbeat itself, not the line's last reading, which may be seconds old.
    m_accounting->setVolumeSource([this]() -> std::optional<usage::Volume> {
        platform::tapi::LINECALLCOUNTERS counters;
        const platform::tapi::HCALL call = m_lineCalls.timed();
        if (call == 0 || telephony().lineGetCallCountersNow(call, &counters) != 0)
            return std::nullopt;
        return usage::Volume{counters.bytesReceived, counters.bytesSent};
    });
}

void TForm1::recoverConnections() {
    const logic::JournalRecovery recovery = logic::recoverJournals(*m_history, *m_totalStore, &m_accounting->usage());
    for (const QString& text : recovery.told) {
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
        // Said once the window is up, not in the middle of the start.
        QTimer::singleShot(0, [boxes = m_services.boxes, text] {
            platform::Notification notification;
            notification.appName = programTitle();
            notification.summary = QStringLiteral("Connection recorded");
            notification.body = text;
            if (!platform::sendNotification(notification))
                boxes->show(text, platform::MessageBox::Icon::Information, platform::MessageBox::Ok,
                            platform::MessageBox::Ok);
        });
    }
    for (const QString& problem : recovery.problems) {
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(problem));
        showLater(m_services.boxes, problem);
    }
}
