// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/StatusBusClient.h"

#include "logic/status/StatusSnapshot.h"
#include "support/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>

namespace {
const QString Properties = QStringLiteral("org.freedesktop.DBus.Properties");
}

// A connection name of its own: two clients of one test, or of two tests side by side, never
// share Qt's connection.
StatusBusClient::StatusBusClient(const QString& address)
    : m_name(QStringLiteral("test-%1").arg(quintptr(this))),
      connection(QDBusConnection::connectToBus(address, m_name)) {}

StatusBusClient::~StatusBusClient() {
    // This only removes the name from Qt's list: the bus connection itself closes once the
    // `connection` member, destroyed after this body, has let go of it too.
    QDBusConnection::disconnectFromBus(m_name);
}

QDBusMessage StatusBusClient::call(const QString& interface, const QString& method, const QVariantList& arguments) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath, interface, method);
    message.setArguments(arguments);
    // A timeout or a refused call comes back as an error message, not as an exception.
    return connection.call(message, QDBus::Block, 5000);
}

QVariantMap StatusBusClient::properties() {
    const QDBusMessage reply = call(Properties, QStringLiteral("GetAll"), {status::StatusInterface});
    // An error reply carries no map, and value(0) of an empty list is an invalid variant; both
    // cast to an empty map, which answering() takes as no answer yet.
    return qdbus_cast<QVariantMap>(reply.arguments().value(0));
}

QString StatusBusClient::state() {
    return properties().value(QStringLiteral("State")).toString();
}

bool StatusBusClient::answering() {
    // One try can itself block for the five seconds of call().
    return waitFor([this] { return !properties().isEmpty(); }, 15000);
}

bool StatusBusClient::owned() {
    // The bus answers this, not the program, so it can be true while the program is too busy to
    // reply to properties().
    return connection.interface()->isServiceRegistered(status::StatusBusName);
}
