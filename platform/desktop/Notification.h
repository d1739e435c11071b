// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One desktop notification through the freedesktop notification service on the session bus.

#include <QString>

namespace platform {

enum class Urgency { Low = 0, Normal = 1, Critical = 2 };

struct Notification {
    QString appName; // the program's name, as the service shows it
    QString summary;
    QString body; // plain text: it is escaped for services that read markup
    Urgency urgency = Urgency::Normal;
    QString iconName;
};

// Whether a notification service owns its name on the session bus now. Asks the bus, so it is
// not for a tick.
bool notificationServicePresent();

// Sends it, asking the service first whether it reads markup, and waits at most a second for each
// answer. False where there is no session bus or no service, or the service refused it: the
// caller then says it another way.
bool sendNotification(const Notification& notification);

} // namespace platform
