// SPDX-License-Identifier: GPL-3.0-or-later
// The allowance: its warnings told on the desktop, its line in the tray's tooltip.
#include "forms/MainMon.h"

#include "logic/AllowanceWatch.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/Notification.h"
#include "platform/desktop/TrayIcon.h"

#include <cstdio>

void TForm1::startAllowance() {
    m_allowance = std::make_unique<logic::AllowanceWatch>(
        SettingsFile ? SettingsFile->fileName() : QStringLiteral("Monitor.ini"),
        [this]() -> const history::HistoryLineList& { return m_history->lines(); },
        [this] { return runningConnection(); }, *m_services.clocks);
    // The data limit counts the bytes Monitor.usage holds for the period's lines.
    m_allowance->setVolumesSource([this](const history::HistoryLineList& lines) { return historyVolumes(lines); });
    // The period's use from the history is computed at a connection's start and end only; the
    // tick adds the running seconds.
    connect(m_accounting.get(), &logic::ConnectionAccounting::connectionStarted, m_allowance.get(),
            &logic::AllowanceWatch::historyChanged);
    connect(m_accounting.get(), &logic::ConnectionAccounting::connectionEnded, m_allowance.get(),
            &logic::AllowanceWatch::historyChanged);
    // A warning nobody was shown stays due; the watch says it on standard error meanwhile.
    m_allowance->setTeller([this](const QString& text, bool critical) {
        bool shown = false;
        platform::guarded(m_services.boxes, [&] { shown = tellUser(text, critical); });
        return shown;
    });
    connect(m_allowance.get(), &logic::AllowanceWatch::problem, this, [this](const QString& text) {
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
        platform::guarded(m_services.boxes, [&] { tellUser(text, false); });
    });
    // A data limit set or taken away while a connection runs starts or stops its readings.
    connect(m_allowance.get(), &logic::AllowanceWatch::allowanceChanged, this,
            [this] { platform::guarded(m_services.boxes, [this] { updateCounterTimer(); }); });
    connect(m_allowance.get(), &logic::AllowanceWatch::failed, this,
            [](const QString& text) { std::fprintf(stderr, "konnarit: %s\n", qPrintable(text)); });
    m_allowance->start();
}

std::optional<logic::RunningConnection> TForm1::runningConnection() const {
    if (!m_accounting->running())
        return std::nullopt;
    std::optional<std::int64_t> bytes;
    if (m_liveVolume)
        bytes = logic::billedBytes(*m_liveVolume);
    return logic::RunningConnection{m_accounting->connectStart(), m_accounting->elapsedSeconds(), bytes};
}

QString TForm1::allowanceTip() {
    if (!m_allowance || !m_allowance->isSet())
        return {};
    return m_allowance->tip(runningConnection());
}

bool TForm1::tellUser(const QString& text, bool critical) {
    const QString title = programTitle();
    platform::Notification notification;
    notification.appName = title;
    notification.summary = title;
    notification.body = text;
    notification.urgency = critical ? platform::Urgency::Critical : platform::Urgency::Normal;
    notification.iconName = QStringLiteral("konnarit");
    // No notification service: the tray's own message.
    return platform::sendNotification(notification) || (TrayIcon1 && TrayIcon1->showMessage(title, text, critical));
}
