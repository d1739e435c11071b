// SPDX-License-Identifier: GPL-3.0-or-later
// The allowance: its warnings told on the desktop, its line in the tray's tooltip.
#include "forms/MainMon.h"

#include "logic/AllowanceWatch.h"
#include "platform/Clock.h"
#include "platform/desktop/Notification.h"
#include "platform/desktop/TrayIcon.h"

#include <cstdio>

void TForm1::startAllowance() {
    m_allowance = std::make_unique<logic::AllowanceWatch>(
        SettingsFile ? SettingsFile->fileName() : QStringLiteral("Monitor.ini"),
        [this]() -> const history::HistoryLineList& { return HistoryLines; }, [this] { return runningConnection(); });
    connect(m_allowance.get(), &logic::AllowanceWatch::warning, this,
            [this](const logic::AllowanceWarning& warning) { tellUser(warning.text, warning.critical); });
    connect(m_allowance.get(), &logic::AllowanceWatch::problem, this, [this](const QString& text) {
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
        tellUser(text, false);
    });
    connect(m_allowance.get(), &logic::AllowanceWatch::failed, this,
            [](const QString& text) { std::fprintf(stderr, "konnarit: %s\n", qPrintable(text)); });
    m_allowance->start();
}

void TForm1::allowanceHistoryChanged() {
    if (m_allowance)
        m_allowance->historyChanged();
}

std::optional<logic::RunningConnection> TForm1::runningConnection() const {
    if (ConnectStart == 0)
        return std::nullopt;
    const std::int64_t seconds = (platform::bootClockMsecs() - m_connectBootMsecs) / 1000;
    return logic::RunningConnection{ConnectStart, seconds < 0 ? 0 : seconds, std::nullopt};
}

QString TForm1::allowanceTip() {
    if (!m_allowance || !m_allowance->isSet())
        return {};
    const std::optional<logic::PeriodStatus> status = m_allowance->check(runningConnection());
    return status ? logic::allowanceTipText(*status) : QString();
}

void TForm1::tellUser(const QString& text, bool critical) {
    const QString title = programTitle();
    platform::Notification notification;
    notification.appName = title;
    notification.summary = title;
    notification.body = text;
    notification.urgency = critical ? platform::Urgency::Critical : platform::Urgency::Normal;
    notification.iconName = QStringLiteral("konnarit");
    if (platform::sendNotification(notification))
        return;
    // No notification service: the tray's own message, and where there is no tray either, the
    // standard error.
    if (!TrayIcon1 || !TrayIcon1->showMessage(title, text, critical))
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
}
