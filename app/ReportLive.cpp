// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportLive.h"

#include "app/ReportInputs.h"
#include "logic/allowance/BillingPeriod.h"
#include "logic/status/StatusSnapshot.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDateTime>
#include <QDir>

namespace reportcmd {

// Asks the running program over the session bus for its status in one call and turns the answer
// into the connection a report can count. Every return hands back the same `live`, filled as far
// as the checks came: untouched without a bus, a service or a reply, OtherHistory when the program
// keeps another file, and Answered when it keeps this one. Name and figures are added only while
// it is logging and its start can be read.
report::LiveConnection liveConnection(const QString& history) {
    report::LiveConnection live;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(status::StatusBusName))
        return live;
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
    getAll << status::StatusInterface;
    // Waits three seconds at most; a timeout comes back as an error message, which the type check
    // below turns away.
    const QDBusMessage reply = bus.call(getAll, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return live;
    const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const QString itsHistory = properties.value(QStringLiteral("HistoryFile")).toString();
    // A program that names no history of its own folder cannot be matched to the report's.
    if (!QDir::isAbsolutePath(itsHistory) || !sameFile(itsHistory, history)) {
        live.program = report::LiveConnection::Program::OtherHistory;
        return live;
    }
    live.program = report::LiveConnection::Program::Answered;
    const status::StatusSnapshot snapshot = status::StatusSnapshot::fromProperties(properties);
    // An empty or malformed start gives an invalid date, which the next check catches.
    const QDateTime start = QDateTime::fromString(snapshot.connectionStart, Qt::ISODate);
    if (snapshot.state != QLatin1String("logging") || !start.isValid())
        return live;
    live.name = snapshot.connectionName;
    allowance::RunningConnection running;
    running.start = allowance::fromLocalDateTime(start.toLocalTime());
    running.seconds = snapshot.elapsed;
    running.name = snapshot.connectionName;
    // The bus tells the bytes only where the line counts them; none is not nought.
    if (const std::uint64_t bytes = snapshot.receivedBytes + snapshot.sentBytes; bytes > 0)
        running.bytes = std::int64_t(std::min<std::uint64_t>(bytes, std::uint64_t(INT64_MAX)));
    live.running = running;
    return live;
}

} // namespace reportcmd
