// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Notification.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

bool notificationServicePresent() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Asked without starting a service: one that is activated on demand still counts.
    const auto owned = bus.interface()->isServiceRegistered(Service);
    if (owned.isValid() && owned.value())
        return true;
    const auto activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.type() == QDBusMessage::ReplyMessage && !activatable.arguments().isEmpty() &&
           activatable.arguments().constFirst().toStringList().contains(Service);
}

bool sendNotification(const Notification& notification) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(notification.urgency)));
    // Servers that read markup in the body would otherwise take a name with "<" for a tag; the
    // others show the body as it is, so it is escaped for those only, and its quotes never.
    QString body = notification.body;
    const QDBusMessage capabilities = bus.call(
        QDBusMessage::createMethodCall(Service, Path, Service, QStringLiteral("GetCapabilities")), QDBus::Block, 1000);
    if (capabilities.type() != QDBusMessage::ReplyMessage)
        return false;
    if (capabilities.arguments().value(0).toStringList().contains(QStringLiteral("body-markup")))
        body.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
            .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
            .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    call << notification.appName << uint(0) << notification.iconName << notification.summary << body << QStringList()
         << hints << int(-1);
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace platform
