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

} // namespace

// Tries the lock file first and the bus name second, but lets the bus decide first, since only
// over the bus can the other instance be asked to show its window.
InstanceClaim claimInstance(const InstanceAddress& address) {
    InstanceClaim claim;
    try {
        // If this throws, the lock is not tried; the error is kept as a message and the bus name
        // alone decides.
        paths::ensureSettingsDir();
        claim.lock = InstanceLock::acquire(address.lockPath);
    } catch (const Error& error) {
        claim.messages << error.message();
    }
    QString lockProblem;
    if (claim.lock && claim.lock->status() == InstanceLock::Status::Unavailable) {
        lockProblem = claim.lock->problem();
        // Dropped so that the later test for another holder meets only a lock whose state is
        // known.
        claim.lock.reset();
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        claim.noBusReason = bus.lastError().message();
        if (claim.noBusReason.isEmpty())
            claim.noBusReason = QStringLiteral("none was found");
        if (!lockProblem.isEmpty())
            claim.messages << lockProblem + QStringLiteral(" Without it and without a session bus, a second start is "
                                                           "not noticed.");
    } else {
        // Without queueing, the bus answers at once that the name is taken instead of putting this
        // process in line; without replacement, a later start cannot take the name away.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            bus.interface()->registerService(address.busName, QDBusConnectionInterface::DontQueueService,
                                             QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            claim.onBus = true;
        } else if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
            claim.outcome = InstanceClaim::Outcome::OtherShown;
            // Released before askToShow(), which may wait for seconds.
            claim.lock.reset();
            claim.messages.clear();
            const QDBusMessage shown = askToShow(bus, address);
            if (shown.type() == QDBusMessage::ErrorMessage)
                claim.messages = QStringList{
                    QStringLiteral("already running, but it did not show its window: %1").arg(shown.errorMessage())};
            else
                claim.messages = QStringList{QStringLiteral("already running; its window is shown.")};
            return claim;
        } else {
            // The start goes on without the name, and the lock below decides alone.
            claim.messages << QStringLiteral("the name %1 could not be taken on the session bus: %2")
                                  .arg(address.busName, reply.error().message());
        }
    }

    // Reached when the name was free or could not be asked for, yet another process has the lock,
    // as when it runs on a different session bus.
    if (claim.lock && claim.lock->status() == InstanceLock::Status::HeldByOther) {
        claim.outcome = InstanceClaim::Outcome::OtherNotReachable;
        const QString process =
            claim.lock->holder() > 0 ? QStringLiteral(" as process %1").arg(claim.lock->holder()) : QString();
        claim.messages = QStringList{
            QStringLiteral("already running%1 (it holds \"%2\"), without a session bus shared with this start, so its "
                           "window cannot be shown from here: click its tray icon.")
                .arg(process, claim.lock->path())};
        // Only now, because the message above reads the holder and path from the lock.
        claim.lock.reset();
        // The name taken above is given back; otherwise the next start on this bus would ask this
        // process for a window.
        if (claim.onBus)
            bus.interface()->unregisterService(address.busName);
        claim.onBus = false;
    }
    return claim;
}

} // namespace platform
