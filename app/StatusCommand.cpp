// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusCommand.h"

#include "app/StatusFollower.h"
#include "app/StatusOptions.h"
#include "logic/status/StatusSnapshot.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>

#include <optional>

namespace {

// Covers a missing session bus, an instance that is not running and one that does not answer; the
// message tells which.
constexpr int NothingToTalkTo = 3;

int notRunning() {
    sayStatus(stderr, QStringLiteral("konnarit status: Konnarit is not running.\n"));
    return NothingToTalkTo;
}

// Every property of the running instance, in one call; none, with the reason said, where it
// cannot be read.
std::optional<QVariantMap> readStatus(QDBusConnection& bus) {
    if (!bus.interface()->isServiceRegistered(status::StatusBusName)) {
        notRunning();
        return std::nullopt;
    }
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << status::StatusInterface;
    const QDBusMessage reply = bus.call(getAll, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return readableProperties(qdbus_cast<QVariantMap>(reply.arguments().value(0)));
    if (!bus.interface()->isServiceRegistered(status::StatusBusName))
        notRunning();
    else
        sayStatus(stderr, QStringLiteral("konnarit status: Konnarit did not answer: %1\n").arg(reply.errorMessage()));
    return std::nullopt;
}

// Subscribed before the first read, so that no change falls between the two; the command ends
// with the instance.
void subscribe(QDBusConnection& bus, StatusFollower& follower, QDBusServiceWatcher& gone) {
    bus.connect(status::StatusBusName, status::StatusObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), &follower, SLOT(propertiesChanged(QDBusMessage)));
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &gone, [] { QCoreApplication::exit(0); });
}

// Follows the instance until it ends.
int follow(QDBusConnection& bus, StatusForm form) {
    // It may have ended between the subscription and the first read.
    if (!bus.interface()->isServiceRegistered(status::StatusBusName))
        return 0;
    // The bytes are read from the line only for those who show them (the JSON and Waybar's
    // tooltip do, the text line does not), for as long as the caller is on the bus.
    if (form != StatusForm::Text)
        bus.asyncCall(QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                                     status::StatusInterface, QStringLiteral("WatchCounters")));
    return QCoreApplication::exec();
}

} // namespace

int runStatusCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeAt(1);
    const ParsedStatusOptions parsed = parseStatusOptions(arguments);
    if (parsed.exitCode)
        return *parsed.exitCode;
    const StatusOptions& options = parsed.options;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        sayStatus(stderr, QStringLiteral("konnarit status: there is no session bus (%1), so no running Konnarit can "
                                         "be reached.\n")
                              .arg(bus.lastError().message()));
        return NothingToTalkTo;
    }
    StatusFollower follower(options.form);
    QDBusServiceWatcher gone(status::StatusBusName, bus, QDBusServiceWatcher::WatchForUnregistration);
    if (options.watch)
        subscribe(bus, follower, gone);
    const std::optional<QVariantMap> properties = readStatus(bus);
    if (!properties)
        return NothingToTalkTo;
    follower.snapshot() = status::StatusSnapshot::fromProperties(*properties);
    follower.print();
    return options.watch ? follow(bus, options.form) : 0;
}
