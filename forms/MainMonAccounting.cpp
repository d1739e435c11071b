// SPDX-License-Identifier: GPL-3.0-or-later
// Timing of connections and the running total: the window's side of the accounting.
#include "forms/MainMon.h"

#include "platform/Errors.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Notification.h"
#include "platform/line/Ras.h"
#include "platform/line/Tapi.h"

#include <QAction>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

// A failed step of a connection's accounting must not cost the connection: the error is shown
// once the line callback has returned, and the remaining steps run.
void showLater(const QString& text) {
    QTimer::singleShot(0, [text] { platform::showException(platform::Error(text)); });
}

} // namespace

void TForm1::MConnect() {
    if (!m_accounting->start(GetConnections()))
        return;
    try {
        refreshHistoryWindow();
    } catch (const std::exception& error) {
        showLater(QString::fromUtf8(error.what()));
    }
    History1->setEnabled(false);
}

void TForm1::MDisConnect() {
    if (!m_accounting->end(callVolume(m_endingCall)))
        return;
    History1->setEnabled(true);
    IconFrame = 1;
    MonitorIcon();
}

std::optional<usage::Volume> TForm1::callVolume(platform::tapi::HCALL call) {
    platform::tapi::LINECALLCOUNTERS counters;
    if (call == 0 || platform::tapi::lineGetCallCounters(call, &counters) != 0)
        return std::nullopt;
    return usage::Volume{counters.bytesReceived, counters.bytesSent};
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
    const std::uint32_t rc = RasEnumConnectionsA(buffer, &size, &count);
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
    m_accounting = std::make_unique<logic::ConnectionAccounting>(*m_history, *m_totalStore);
    m_journal = std::make_unique<logic::ConnectionJournal>();
    m_accounting->setJournal(m_journal.get());
    // Only the tests shorten the heartbeat, so that a kill's loss is seen in seconds, not minutes.
    bool shortened = false;
    const int heartbeat = qEnvironmentVariableIntValue("KONNARIT_HEARTBEAT_MS", &shortened);
    if (shortened && heartbeat > 0 && heartbeat < m_accounting->heartbeatInterval())
        m_accounting->setHeartbeatInterval(heartbeat);
    // Timing starts once the settings file has said whether it is on.
    m_accounting->setEnabled(false);
    m_accounting->setErrorSink(showLater);
}

void TForm1::recoverConnections() {
    const logic::JournalRecovery recovery = logic::recoverJournals(*m_history, *m_totalStore);
    for (const QString& text : recovery.told) {
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
        // Said once the window is up, not in the middle of the start.
        QTimer::singleShot(0, [text] {
            platform::Notification notification;
            notification.appName = programTitle();
            notification.summary = QStringLiteral("Connection recorded");
            notification.body = text;
            if (!platform::sendNotification(notification))
                platform::MessageBox::show(text, platform::MessageBox::Icon::Information, platform::MessageBox::Ok,
                                           platform::MessageBox::Ok);
        });
    }
    for (const QString& problem : recovery.problems) {
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(problem));
        showLater(problem);
    }
}
