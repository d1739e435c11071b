// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The network manager on the system bus, followed by its signals alone: its devices added and
// removed, their properties and states, and those of their active connections. Nothing is asked
// of it but what a signal or its arrival on the bus makes new. Without a system bus, or while the
// manager is not on it, the watch sees no device and says nothing.

#include "platform/line/LinkTracker.h"
#include "platform/line/ManagerDevices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>

class QDBusObjectPath;
class QDBusServiceWatcher;

namespace platform::tapi {

class ManagerWatch : public QObject {
    Q_OBJECT

public:
    // Told of the line's links whenever they change, and why.
    using OnChange = std::function<void(const manager::LineLinks&, LinkTracker::Change)>;

    ManagerWatch(LinePatterns::Manager choice, OnChange onChange,
                 const QDBusConnection& bus = QDBusConnection::systemBus());
    ~ManagerWatch() override;

    void setChoice(LinePatterns::Manager choice);
    const manager::LineLinks& links() const { return m_links; }

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated,
                           const QDBusMessage& message);
    void deviceStateChanged(uint newState, uint oldState, uint reason, const QDBusMessage& message);
    void deviceAdded(const QDBusObjectPath& path);
    void deviceRemoved(const QDBusObjectPath& path);

private:
    void arrived();
    void left();
    void loadDevice(const QString& path);
    void loadActive(const QString& path);
    void applyDevice(const QString& path, const QVariantMap& properties);
    void applyActive(const QString& path, const QVariantMap& properties);
    void dropUnusedActives();
    void update(LinkTracker::Change change);

    QDBusConnection m_bus;
    LinePatterns::Manager m_choice;
    OnChange m_onChange;
    std::unique_ptr<QDBusServiceWatcher> m_service;
    bool m_present = false;
    // Moves on whenever the manager leaves, so answers to what was asked before are dropped.
    quint64 m_generation = 0;
    std::map<QString, manager::Device> m_devices;
    std::map<QString, manager::ActiveConnection> m_actives;
    manager::LineLinks m_links;
};

} // namespace platform::tapi
