// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/line/ManagerWatch.h"

#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace platform::tapi {

namespace {

// Keeps a local picture of NetworkManager's devices and their active connections, built over
// D-Bus, and derives the line's links from it. The manager's arrival leads to a device listing;
// each device is then loaded with GetAll, and the active connection it points at is loaded in
// turn. Later signals go through the same apply methods as those replies, ending in update(),
// which calls back only when the links differ. Calls are asynchronous, so a reply counts only if
// m_generation has not moved and, for a GetAll, its path is still in the map.
const QString Service = QStringLiteral("org.freedesktop.NetworkManager");
const QString ManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString ManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString DeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString ActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString PropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Phase and name alone decide whether an entry changed; a difference in any other field does not
// reach the callback. Sizes are compared first because this form of std::equal reads the second
// range without knowing its end.
bool sameLinks(const manager::LineLinks& a, const manager::LineLinks& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && x.second.phase == y.second.phase && x.second.name == y.second.name;
           });
}

// D-Bus has no empty object path, so "/" conventionally stands for "none" and becomes an empty
// string here. A variant of another type also yields an empty path.
QString pathOf(const QVariant& value) {
    const QString path = value.value<QDBusObjectPath>().path();
    return path == QLatin1String("/") ? QString() : path;
}

} // namespace

ManagerWatch::ManagerWatch(LinePatterns::Manager choice, OnChange onChange, const QDBusConnection& bus)
    : m_bus(bus), m_choice(choice), m_onChange(std::move(onChange)) {
    // Without a bus no subscription is made and m_present stays false, so both maps stay empty for
    // the object's lifetime.
    if (!m_bus.isConnected())
        return;
    m_service = std::make_unique<QDBusServiceWatcher>(
        Service, m_bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    connect(m_service.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { arrived(); });
    connect(m_service.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this] { left(); });
    // Any path of the manager's: its devices and active connections come and go. Only the two
    // interfaces read here: the bus keeps the rest from waking the program (a desktop's applet
    // may have the manager send every device's traffic statistics each second).
    for (const QString& interface : {DeviceInterface, ActiveInterface})
        m_bus.connect(Service, QString(), PropertiesInterface, QStringLiteral("PropertiesChanged"), {interface},
                      QString(), this, SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    // The empty path matches every device object. The trailing QDBusMessage in the slot's
    // signature makes Qt pass the signal itself, whose path() is what tells which device spoke.
    m_bus.connect(Service, QString(), DeviceInterface, QStringLiteral("StateChanged"), this,
                  SLOT(deviceStateChanged(uint, uint, uint, QDBusMessage)));
    m_bus.connect(Service, ManagerPath, ManagerInterface, QStringLiteral("DeviceAdded"), this,
                  SLOT(deviceAdded(QDBusObjectPath)));
    m_bus.connect(Service, ManagerPath, ManagerInterface, QStringLiteral("DeviceRemoved"), this,
                  SLOT(deviceRemoved(QDBusObjectPath)));
    // Asked without waiting: a bus that is slow to answer must not hold up the line's opening.
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"))
        << Service;
    // The service watcher is already connected at this point, so a manager that appears while the
    // question is under way is not missed. If both report it, arrived() ignores the second. Being
    // a child of this object, the pending call goes with it and its handler cannot run afterwards.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<bool> reply = *done;
        if (!reply.isError() && reply.value())
            arrived();
    });
}

ManagerWatch::~ManagerWatch() {
    // Qt finds a subscription by its arguments, so these calls must mirror the constructor's; a
    // signal added or altered there needs the same change here.
    if (!m_bus.isConnected())
        return;
    for (const QString& interface : {DeviceInterface, ActiveInterface})
        m_bus.disconnect(Service, QString(), PropertiesInterface, QStringLiteral("PropertiesChanged"), {interface},
                         QString(), this, SLOT(propertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    m_bus.disconnect(Service, QString(), DeviceInterface, QStringLiteral("StateChanged"), this,
                     SLOT(deviceStateChanged(uint, uint, uint, QDBusMessage)));
    m_bus.disconnect(Service, ManagerPath, ManagerInterface, QStringLiteral("DeviceAdded"), this,
                     SLOT(deviceAdded(QDBusObjectPath)));
    m_bus.disconnect(Service, ManagerPath, ManagerInterface, QStringLiteral("DeviceRemoved"), this,
                     SLOT(deviceRemoved(QDBusObjectPath)));
}

// Works from the maps already held, without asking the manager again. The callback runs only if
// the new choice gives different links.
void ManagerWatch::setChoice(LinePatterns::Manager choice) {
    if (choice == m_choice)
        return;
    m_choice = choice;
    update(LinkTracker::Change::SettingChanged);
}

void ManagerWatch::arrived() {
    if (m_present)
        return;
    m_present = true;
    // Example: asked at generation 0, the manager leaves and the count becomes 1. The old answer
    // still carries 0 and is dropped, even if the manager is back and m_present is true again.
    const quint64 generation = m_generation;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, ManagerPath, ManagerInterface, QStringLiteral("GetDevices"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *done;
        // After a failed listing m_present stays set, so devices announced later through
        // DeviceAdded are still loaded.
        if (generation != m_generation || reply.isError())
            return;
        for (const QDBusObjectPath& path : reply.value())
            loadDevice(path.path());
    });
}

void ManagerWatch::left() {
    if (!m_present)
        return;
    m_present = false;
    // Must move before any earlier answer is handled, or old devices could be loaded into the
    // cleared maps.
    ++m_generation;
    m_devices.clear();
    m_actives.clear();
    m_links.clear();
    // Called directly and not through update(), so the manager's departure is told even when there
    // were no links. m_links is emptied first, so links() agrees with what the callback receives.
    if (m_onChange)
        m_onChange(m_links, LinkTracker::Change::ManagerGone);
}

void ManagerWatch::loadDevice(const QString& path) {
    // The entry exists before the answer does: signals arriving meanwhile are accepted, and a
    // missing entry later means the device was removed. A path that is already known keeps its
    // values. If GetAll fails, the entry stays as it is.
    m_devices.try_emplace(path);
    const quint64 generation = m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, path, PropertiesInterface, QStringLiteral("GetAll"));
    call << DeviceInterface;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, path](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *done;
        // A device removed meanwhile stays removed.
        if (generation != m_generation || reply.isError() || m_devices.count(path) == 0)
            return;
        applyDevice(path, reply.value());
    });
}

void ManagerWatch::loadActive(const QString& path) {
    // Entering the path at once keeps a second device on the same connection from loading it
    // again. If dropUnusedActives() removes it before the answer comes, that answer is ignored.
    m_actives.try_emplace(path);
    const quint64 generation = m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(Service, path, PropertiesInterface, QStringLiteral("GetAll"));
    call << ActiveInterface;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, path](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *done;
        if (generation != m_generation || reply.isError() || m_actives.count(path) == 0)
            return;
        applyActive(path, reply.value());
    });
}

// Takes a full GetAll answer or a partial change: keys that are absent leave their fields alone.
// The lookup would create a missing entry, so callers first check that the path is known.
void ManagerWatch::applyDevice(const QString& path, const QVariantMap& properties) {
    manager::Device& device = m_devices[path];
    if (const auto it = properties.find(QStringLiteral("Interface")); it != properties.end())
        device.interfaceName = it->toString().toUtf8();
    if (const auto it = properties.find(QStringLiteral("IpInterface")); it != properties.end())
        device.ipInterface = it->toString().toUtf8();
    if (const auto it = properties.find(QStringLiteral("State")); it != properties.end())
        device.state = it->toUInt();
    if (const auto it = properties.find(QStringLiteral("Metered")); it != properties.end())
        device.metered = it->toUInt();
    if (const auto it = properties.find(QStringLiteral("DeviceType")); it != properties.end())
        device.type = it->toUInt();
    if (const auto it = properties.find(QStringLiteral("ActiveConnection")); it != properties.end()) {
        // The new path must be set before the clean-up, which judges use by this field. When a
        // device moves from connection A to B, B is entered and A is then erased, unless another
        // device still points at it.
        device.activeConnection = pathOf(*it);
        if (!device.activeConnection.isEmpty() && m_actives.count(device.activeConnection) == 0)
            loadActive(device.activeConnection);
        dropUnusedActives();
    }
    update(LinkTracker::Change::ManagerSaid);
}

// A newly named connection passes through update() twice: first with a default entry when its
// device is applied, then here once its id and state are known.
void ManagerWatch::applyActive(const QString& path, const QVariantMap& properties) {
    manager::ActiveConnection& active = m_actives[path];
    if (const auto it = properties.find(QStringLiteral("Id")); it != properties.end())
        active.id = it->toString().toUtf8();
    if (const auto it = properties.find(QStringLiteral("State")); it != properties.end())
        active.state = it->toUInt();
    update(LinkTracker::Change::ManagerSaid);
}

// Several devices may share one active connection, so an entry goes only when no device refers to
// it. erase() returns the next element, which keeps the loop valid.
void ManagerWatch::dropUnusedActives() {
    for (auto it = m_actives.begin(); it != m_actives.end();) {
        const bool used = std::any_of(m_devices.begin(), m_devices.end(),
                                      [&](const auto& device) { return device.second.activeConnection == it->first; });
        it = used ? std::next(it) : m_actives.erase(it);
    }
}

void ManagerWatch::propertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList&,
                                     const QDBusMessage& message) {
    if (!m_present)
        return;
    // Signals from unknown paths are ignored; applying them would create entries that no load or
    // DeviceAdded had introduced.
    if (interface == DeviceInterface && m_devices.count(message.path()) != 0)
        applyDevice(message.path(), changed);
    else if (interface == ActiveInterface && m_actives.count(message.path()) != 0)
        applyActive(message.path(), changed);
}

void ManagerWatch::deviceStateChanged(uint newState, uint, uint, const QDBusMessage& message) {
    if (!m_present || m_devices.count(message.path()) == 0)
        return;
    // Passed on as a one-entry property map. If PropertiesChanged brings the same state as well,
    // the second of the two yields equal links and is not reported.
    applyDevice(message.path(), {{QStringLiteral("State"), newState}});
}

void ManagerWatch::deviceAdded(const QDBusObjectPath& path) {
    if (m_present)
        loadDevice(path.path());
}

void ManagerWatch::deviceRemoved(const QDBusObjectPath& path) {
    // Erasing an unknown path returns 0, which ends the matter without a report.
    if (!m_present || m_devices.erase(path.path()) == 0)
        return;
    dropUnusedActives();
    // The manager drops every device when it stops, their links still up: a link that really
    // went away is ended by the kernel's word.
    update(LinkTracker::Change::ManagerGone);
}

void ManagerWatch::update(LinkTracker::Change change) {
    manager::LineLinks links = manager::lineLinks(m_devices, m_actives, m_choice);
    if (sameLinks(links, m_links))
        return;
    // Stored before the callback runs, so links() called from inside it already returns the new
    // state.
    m_links = std::move(links);
    if (m_onChange)
        m_onChange(m_links, change);
}

} // namespace platform::tapi
