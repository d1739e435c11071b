// SPDX-License-Identifier: GPL-3.0-or-later
// `konnarit record`: the recorder with no window and no display, on the same files as the window
// program, with the status service on the session bus. It ends on SIGTERM, SIGINT and SIGHUP as
// the window program does, and when the window program starts it leaves it the running
// connection through the journal and ends.
#include "app/RecordCommand.h"

#include "bus/StatusService.h"
#include "logic/allowance/AllowanceWarnings.h"
#include "logic/history/LastHistory.h"
#include "logic/status/StatusSnapshot.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Notification.h"
#include "platform/desktop/ServiceBus.h"
#include "platform/desktop/Signals.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/storage/Paths.h"
#include "platform/storage/Profile.h"
#include "recorder/Recorder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstdio>
#include <memory>

namespace {

constexpr int UsageError = 2;

void say(const QString& text) {
    std::fprintf(stderr, "konnarit: %s\n", qPrintable(text));
}

// A desktop notification where a session bus has the service; standard error in any case.
void tell(const QString& summary, const QString& text, bool critical = false) {
    platform::Notification notification;
    notification.appName = QStringLiteral("Konnarit");
    notification.summary = summary;
    notification.body = text;
    notification.urgency = critical ? platform::Urgency::Critical : platform::Urgency::Normal;
    notification.iconName = QStringLiteral("konnarit");
    platform::sendNotification(notification);
}

} // namespace

int runRecordCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::Application::setTitle(QStringLiteral("Konnarit"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Records the line's connections with no window: the same history, total, journal and allowance as the "
        "window program, and its status on the session bus (konnarit status). Ends on SIGTERM, SIGINT and "
        "SIGHUP; when the window program starts, it takes the running connection over and this one ends."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("record"), QStringLiteral("The subcommand."));
    if (!parser.parse(QCoreApplication::arguments())) {
        say(parser.errorText());
        return UsageError;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.positionalArguments().size() > 1) {
        say(QStringLiteral("record takes no arguments: %1").arg(parser.positionalArguments().mid(1).join(' ')));
        return UsageError;
    }
    platform::quitOnTerminationSignals();

    // One recorder per user, with a window or without: another one running, this one ends.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered(status::StatusBusName).value()) {
        say(QStringLiteral("Konnarit already runs (%1 is taken on the session bus); this recorder ends.")
                .arg(status::StatusBusName));
        return 0;
    }
    const platform::InstanceClaim instance = platform::claimInstance(
        {status::StatusBusName, status::StatusObjectPath, status::StatusInterface, QStringLiteral("Show"),
         platform::paths::settingsFile(QStringLiteral("instance.lock"))});
    for (const QString& message : instance.messages)
        say(message);
    if (instance.outcome != platform::InstanceClaim::Outcome::First)
        return 0;
    if (!instance.onBus && !instance.noBusReason.isEmpty())
        say(QStringLiteral("there is no session bus (%1): the status service and `konnarit status` are off, and "
                           "warnings go to standard error only.")
                .arg(instance.noBusReason));
    // For `konnarit report` run from another folder once this recorder has ended.
    if (const QString problem = history::noteHistoryInUse(); !problem.isEmpty())
        say(problem);

    const std::shared_ptr<platform::tapi::Telephony> telephony = platform::tapi::systemTelephony();
    recorder::Recorder recorder(recorder::Recorder::Services{telephony, std::make_shared<platform::ras::Ras>(telephony),
                                                             platform::systemClocks()});
    QObject::connect(&recorder, &recorder::Recorder::problem, &say);
    QObject::connect(&recorder, &recorder::Recorder::connectionRecovered,
                     [](const QString& text) { tell(QStringLiteral("Connection recorded"), text); });
    // Each warning goes to standard error, where it counts as told; on the desktop as the
    // window's do: its event as the summary, those due at once as one message.
    QObject::connect(&recorder, &recorder::Recorder::allowanceWarning,
                     [](const allowance::AllowanceWarning& warning) { say(warning.text); });
    recorder.setAllowanceTeller([](const QString& summary, const QString& body, bool critical) {
        tell(summary, body, critical);
        return true;
    });
    QObject::connect(&recorder, &recorder::Recorder::allowanceProblem,
                     [](const QString& text) { tell(QStringLiteral("Konnarit"), text); });

    const platform::ProfileFile settings(QStringLiteral("Monitor.ini"));
    for (const QString& problem : recorder.start(settings))
        say(problem);

    bool handedOver = false;
    // On the connection that holds the name; on a connection made again after a loss, there.
    const auto onBus = [&instance] {
        return instance.bus && instance.bus->holdsName() ? instance.bus->connection() : QDBusConnection(QString());
    };
    const auto serve = [&] {
        auto service = std::make_unique<bus::StatusService>(recorder, nullptr, onBus());
        service->setHandOver([&handedOver] {
            handedOver = true;
            QCoreApplication::exit(0);
        });
        return service;
    };
    std::unique_ptr<bus::StatusService> service = serve();
    if (instance.bus)
        QObject::connect(instance.bus.get(), &platform::ServiceBus::reconnected, &recorder, [&](const QString& note) {
            if (!note.isEmpty())
                say(note);
            service.reset();
            service = serve();
        });
    const int result = app.exec();
    service.reset();
    const QStringList left = handedOver ? recorder.handOver() : recorder.stop();
    for (const QString& problem : left) {
        say(problem);
        tell(QStringLiteral("Konnarit"), problem, true);
    }
    return result;
}
