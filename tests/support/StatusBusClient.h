// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The test's own connection to a private session bus, asking the program's status object there.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class StatusBusClient {
public:
    explicit StatusBusClient(const QString& address);
    ~StatusBusClient();
    StatusBusClient(const StatusBusClient&) = delete;
    StatusBusClient& operator=(const StatusBusClient&) = delete;

    // A method of the program's object, waited for at most five seconds.
    QDBusMessage call(const QString& interface, const QString& method, const QVariantList& arguments = {});
    // Every property of the status interface; empty while nobody answers.
    QVariantMap properties();
    // The State property ("idle", "logging" ...); empty while nobody answers.
    QString state();
    // Once the program answers on its object, within 15 s.
    bool answering();
    // Whether someone has the program's name on the bus.
    bool owned();

private:
    QString m_name;

public:
    QDBusConnection connection;
};
