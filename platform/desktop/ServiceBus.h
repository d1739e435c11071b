// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The connection of a program's service to the session bus, apart from the toolkit's own (the
// tray's, the notifications'): what it reads is bounded, its reading never stops, and when it is
// lost it is made again, with the service's name taken again.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace platform {

class ServiceBus : public QObject {
    Q_OBJECT
public:
    // No call of a small interface comes near this; a larger message drops the connection (the
    // caller is told that the service went without replying), which is then made again.
    static constexpr long MaxMessageBytes = 1 << 20;

    // Connects to the session bus; isConnected() tells whether it could, problem() why not.
    explicit ServiceBus(QObject* parent = nullptr);
    ~ServiceBus() override;
    ServiceBus(const ServiceBus&) = delete;
    ServiceBus& operator=(const ServiceBus&) = delete;

    QDBusConnection connection() const { return m_connection; }
    bool isConnected() const { return m_connection.isConnected(); }
    QString problem() const { return m_problem; }

    // The name this connection holds, taken again (no queue, no replacement) after a reconnection.
    void keepName(const QString& name) { m_name = name; }
    bool holdsName() const { return !m_name.isEmpty(); }

Q_SIGNALS:
    // The connection was lost and made again: connection() is the new one, and holds the name
    // again where holdsName(). `note` says what happened, for standard error: a reconnection the
    // first time only (empty after that), a service that stays off each time.
    void reconnected(const QString& note);

private Q_SLOTS:
    void lost();

private:
    void connect();

    QDBusConnection m_connection;
    QString m_connectionName;
    QString m_name;
    QString m_problem;
    int m_connections = 0;
    bool m_told = false;
};

} // namespace platform
