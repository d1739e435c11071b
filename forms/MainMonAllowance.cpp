// SPDX-License-Identifier: GPL-3.0-or-later
// The allowance as the window shows it: its warnings told on the desktop, its line in the tray's
// tooltip. The recorder watches it.
#include "forms/MainMon.h"

#include "logic/allowance/AllowanceWatch.h"
#include "platform/desktop/Notification.h"
#include "platform/desktop/TrayIcon.h"

void TForm1::startAllowance() {
    m_recorder.startAllowance(SettingsFile ? SettingsFile->fileName() : QStringLiteral("Monitor.ini"));
}

QString TForm1::allowanceTip() {
    allowance::AllowanceWatch* allowance = m_recorder.allowanceWatch();
    if (!allowance || !allowance->isWatched())
        return {};
    return allowance->tip(runningConnection());
}

bool TForm1::tellUser(const QString& summary, const QString& text, bool critical) {
    const QString title = programTitle();
    platform::Notification notification;
    notification.appName = title;
    notification.summary = summary;
    notification.body = text;
    notification.urgency = critical ? platform::Urgency::Critical : platform::Urgency::Normal;
    notification.iconName = QStringLiteral("konnarit");
    // No notification service: the tray's own message.
    return platform::sendNotification(notification) || (TrayIcon1 && TrayIcon1->showMessage(summary, text, critical));
}
