// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/SingleInstance.h"

#include "platform/Errors.h"
#include "platform/storage/Paths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

namespace platform {

namespace {

// The first instance takes its name before its windows exist and answers once they do: until
// then a call finds no object, and is tried again.
bool notYetAnswering(const QDBusMessage& reply) {
    // A reply that is no error has an empty error name, so it matches nothing here and ends the
    // retries.
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
}

// Blocks the caller. Only the three errors above are retried, 100 ms apart; a call that times out
// after 5 s returns its error at once. The deadline is looked at between calls, so one begun at
// 9.9 s can still run until 14.9 s.
QDBusMessage askToShow(QDBusConnection& bus, const InstanceAddress& address) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(address.busName, address.objectPath, address.interface, address.showMethod);
    QDeadlineTimer deadline(10000);
    for (;;) {
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (!notYetAnswering(reply) || deadline.hasExpired())
            return reply;
        QThread::msleep(100);
    }
}

// The process that has `name` on the bus, as the bus tells it; 0 when it does not.
uint ownerPid(QDBusConnection& bus, const QString& name) {
    const QDBusReply<uint> pid = bus.interface()->servicePid(name);
    return pid.isValid() ? pid.value() : 0;
}

QString processText(uint pid) {
    return pid > 0 ? QStringLiteral(" (pid %1)").arg(pid) : QString();
}

// Another instance has the name: it is asked to show its window, and this start ends.
InstanceClaim shownByTheOther(QDBusConnection& bus, const InstanceAddress& address) {
    InstanceClaim claim;
    claim.outcome = InstanceClaim::Outcome::OtherShown;
    const QDBusMessage shown = askToShow(bus, address);
    if (shown.type() == QDBusMessage::ErrorMessage)
        claim.messages = QStringList{
            QStringLiteral("already running, but it did not show its window: %1").arg(shown.errorMessage())};
    else
        claim.messages = QStringList{QStringLiteral("already running; its window is shown.")};
    return claim;
}

} // namespace

InstanceClaim claimInstance(const InstanceAddress& address) {
    InstanceClaim claim;
    try {
        paths::ensureSettingsDir();
        claim.lock = InstanceLock::acquire(address.lockPath);
    } catch (const Error& error) {
        claim.messages << error.message();
    }
    QString lockProblem;
    if (claim.lock && claim.lock->status() == InstanceLock::Status::Unavailable) {
        lockProblem = claim.lock->problem();
        claim.lock.reset();
    }
    // The lock decides who runs; the name is only the way to reach the one that does. Where there
    // is no lock to ask, the name alone keeps a second instance out.
    const bool held = claim.lock && claim.lock->status() == InstanceLock::Status::Held;
    const bool heldByOther = claim.lock && claim.lock->status() == InstanceLock::Status::HeldByOther;

    claim.bus = std::make_unique<ServiceBus>();
    QDBusConnection bus = claim.bus->connection();
    QString nameOwner; // that another process has the name, though it does not hold the lock
    if (!bus.isConnected()) {
        claim.noBusReason = claim.bus->problem();
        if (!lockProblem.isEmpty())
            claim.messages << lockProblem + QStringLiteral(" Without it and without a session bus, a second start is "
                                                           "not noticed.");
    } else if (heldByOther) {
        if (bus.interface()->isServiceRegistered(address.busName).value()) {
            const uint owner = ownerPid(bus, address.busName);
            const pid_t holder = claim.lock->holder();
            if (owner == 0 || holder <= 0 || pid_t(owner) == holder) {
                claim.lock.reset();
                return shownByTheOther(bus, address);
            }
            nameOwner =
                QStringLiteral("while another process%1 has its name on the session bus").arg(processText(owner));
        }
    } else {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(address.busName, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            claim.onBus = true;
            claim.bus->keepName(address.busName);
        } else if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered && !held) {
            claim.lock.reset();
            return shownByTheOther(bus, address);
        } else if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
            // Nobody else holds the lock, so whoever has the name is no instance of this program.
            claim.messages << QStringLiteral("the name %1 on the session bus is held by another process%2: the status "
                                             "service and `konnarit status` are off.")
                                  .arg(address.busName, processText(ownerPid(bus, address.busName)));
        } else {
            claim.messages << QStringLiteral("the name %1 could not be taken on the session bus: %2")
                                  .arg(address.busName, reply.error().message());
        }
    }

    if (heldByOther) {
        claim.outcome = InstanceClaim::Outcome::OtherNotReachable;
        const QString process =
            claim.lock->holder() > 0 ? QStringLiteral(" as process %1").arg(claim.lock->holder()) : QString();
        const QString why =
            nameOwner.isEmpty() ? QStringLiteral("without a session bus shared with this start") : nameOwner;
        claim.messages = QStringList{
            QStringLiteral("already running%1 (it holds \"%2\"), %3, so its window cannot be shown from here: click "
                           "its tray icon.")
                .arg(process, claim.lock->path(), why)};
        claim.lock.reset();
    }
    return claim;
}

} // namespace platform
