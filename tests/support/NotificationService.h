// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A stand-in desktop notification service on a private session bus: it owns
// org.freedesktop.Notifications there and records every Notify call. It answers from the test's
// event loop, so the test waits with waitFor() or QTest::qWait().

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Plays the notification daemon over D-Bus and keeps what it is sent, so that a test can read it
// back. start() opens a connection of its own, exports the slots on it and takes the service name;
// from then on each incoming Notify is appended to a list that calls() and bodies() read in order
// of arrival. The slots run from the event loop of the object's thread, so a blocking wait there
// would hold up the answers.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        QString summary;
        QString body;
        int urgency = -1; // none given
    };

    NotificationService() = default;
    ~NotificationService() override {
        // Undoes start() in reverse of its use: object and service go while the connection still
        // exists. Without a call to start() there is no connection to drop.
        if (m_connected) {
            QDBusConnection bus = QDBusConnection(m_name);
            bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
            bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            QDBusConnection::disconnectFromBus(m_name);
        }
    }

    // Connects to the bus at `address` and takes the name; false with a reason when it cannot.
    bool start(const QString& address, QString* why) {
        // Qt hands back the existing connection when a name is already in use. The object's
        // address in the name keeps two live services apart.
        m_name = QStringLiteral("notification-service-%1").arg(quintptr(this));
        QDBusConnection bus = QDBusConnection::connectToBus(address, m_name);
        // Set before the check, so that the destructor also removes a connection that failed to
        // open.
        m_connected = true;
        if (!bus.isConnected()) {
            *why = QStringLiteral("cannot connect to the private session bus: %1").arg(bus.lastError().message());
            return false;
        }
        // The object comes before the name: a client that sees the name taken already finds
        // something to answer it.
        if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                QDBusConnection::ExportAllSlots) ||
            !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
            *why = QStringLiteral("cannot own org.freedesktop.Notifications: %1").arg(bus.lastError().message());
            return false;
        }
        return true;
    }

    const QList<Call>& calls() const { return m_calls; }
    QStringList bodies() const {
        QStringList list;
        for (const Call& call : m_calls)
            list.append(call.body);
        return list;
    }

public Q_SLOTS:
    // The parameter types and their order make up the D-Bus signature, susssasa{sv}i, so changing
    // one breaks the callers.
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        Q_UNUSED(replacesId);
        Q_UNUSED(appIcon);
        Q_UNUSED(actions);
        Q_UNUSED(expireTimeout);
        m_calls.append(
            {appName, summary, body,
             hints.contains(QStringLiteral("urgency")) ? hints.value(QStringLiteral("urgency")).toInt() : -1});
        // The id is the count after the append: 1 for the first call, 2 for the second, never 0. A
        // call that replaces an earlier one is recorded as one more, with a new id.
        return uint(m_calls.size());
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    // Qt sends the return value as the first output, then the reference parameters in order.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }
    void CloseNotification(uint id) { Q_UNUSED(id); }

private:
    QString m_name;
    bool m_connected = false;
    QList<Call> m_calls;
};
