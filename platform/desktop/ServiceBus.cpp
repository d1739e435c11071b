// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/ServiceBus.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusReply>

#include <dbus/dbus.h>

#include <climits>

namespace platform {

ServiceBus::ServiceBus(QObject* parent) : QObject(parent), m_connection(QString()) {
    connect();
}

ServiceBus::~ServiceBus() {
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void ServiceBus::connect() {
    m_connectionName = QStringLiteral("service-%1").arg(++m_connections);
    m_connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!m_connection.isConnected()) {
        m_problem = m_connection.lastError().message();
        if (m_problem.isEmpty())
            m_problem = QStringLiteral("none was found");
        return;
    }
    m_problem.clear();
    if (auto* raw = static_cast<DBusConnection*>(m_connection.internalPointer())) {
        dbus_connection_set_max_message_size(raw, MaxMessageBytes);
        // libdbus stops reading while the messages it has handed out pass a size, and reads on
        // when they are freed; but the toolkit switches its reading back on only from its own
        // thread, and a call freed in the thread of its object would leave the service deaf for
        // good. The bound above keeps each message small instead.
        dbus_connection_set_max_received_size(raw, LONG_MAX);
    }
    // Sent by libdbus itself when the connection goes, whatever the reason.
    m_connection.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                         QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                         SLOT(lost()));
}

void ServiceBus::lost() {
    if (m_connection.isConnected())
        return;
    QDBusConnection::disconnectFromBus(m_connectionName);
    connect();
    // A reconnection is told once; a service that stays off, every time.
    QString note;
    if (!m_connection.isConnected()) {
        note = QStringLiteral("the service's connection to the session bus was lost and cannot be made again (%1): "
                              "the service is off.")
                   .arg(m_problem);
        m_name.clear();
    } else if (holdsName()) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_connection.interface()->registerService(m_name, QDBusConnectionInterface::DontQueueService,
                                                      QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            note = QStringLiteral("the service's connection to the session bus was lost; connected again, it could "
                                  "not take the name %1 back: the service is off.")
                       .arg(m_name);
            m_name.clear();
        }
    }
    if (note.isEmpty() && !m_told)
        note = QStringLiteral("the service's connection to the session bus was lost (a message larger than %1 bytes "
                              "drops it); it is connected again.")
                   .arg(MaxMessageBytes);
    m_told = true;
    Q_EMIT reconnected(note);
}

} // namespace platform
