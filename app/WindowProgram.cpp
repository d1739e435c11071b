// SPDX-License-Identifier: GPL-3.0-or-later
// The window program, the windows' module's side (WindowsModule.h): the application, one instance a
// user, the recorder and its two views, the windows and the session bus.
#include "app/BusWindows.h"
#include "app/WindowsModule.h"
#include "bus/StatusService.h"
#include "forms/MainMon.h"
#include "logic/history/LastHistory.h"
#include "logic/status/StatusSnapshot.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Display.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Signals.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/storage/Paths.h"
#include "platform/storage/ProcessIdentity.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

// Asks a `konnarit record` that runs to hand its running connection over through the journal,
// and waits for it to end; a window program that runs says no and is shown as before.
void takeOverFromRecorder() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(status::StatusBusName).value())
        return;
    // Its name can go before its process does (a sanitizer's leak check runs after the bus is
    // gone), and a journal whose writer still runs is left alone: wait for the process too.
    const QDBusReply<uint> owner = bus.interface()->servicePid(status::StatusBusName);
    const std::optional<platform::ProcessIdentity> recorder =
        owner.isValid() ? std::optional(platform::processIdentity(owner.value())) : std::nullopt;
    const QDBusMessage reply =
        bus.call(QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                                status::StatusInterface, QStringLiteral("HandOver")),
                 QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return;
    // Its journal is written and its files saved before its process ends, and its name and its
    // lock go when it has ended.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (!bus.interface()->isServiceRegistered(status::StatusBusName).value() &&
            !(recorder && platform::processRunning(*recorder)))
            return;
        QThread::msleep(20);
    }
    std::fprintf(stderr, "konnarit: the recorder that ran with no window did not end in time.\n");
}

} // namespace

extern "C" Q_DECL_EXPORT int konnaritRunWindows(int& argc, char** argv) {
    platform::selectPlatform();
    if (const QString problem = platform::displayProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "konnarit: %s.\n", qPrintable(problem));
        return 1;
    }

    // Qt reads its own options from the arguments as it always does.
    QApplication app(argc, argv);
    // Hiding the main window (Minimized) must not end the program: only Exit and the close box do.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::processEvents();
    platform::Application::setTitle(QStringLiteral("Konnarit"));
    platform::Application::setHelpFile(QStringLiteral("MONITOR.HLP"));
    platform::quitOnTerminationSignals();

    // A recorder running with no window leaves its connection to this one and ends first.
    takeOverFromRecorder();
    // One instance per user: a second start shows the first one's window and ends.
    const platform::InstanceClaim instance = platform::claimInstance(
        {status::StatusBusName, status::StatusObjectPath, status::StatusInterface, QStringLiteral("Show"),
         platform::paths::settingsFile(QStringLiteral("instance.lock"))});
    for (const QString& message : instance.messages)
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(message));
    if (instance.outcome != platform::InstanceClaim::Outcome::First)
        return 0;
    if (!instance.onBus && !instance.noBusReason.isEmpty())
        std::fprintf(stderr,
                     "konnarit: there is no session bus (%s): the status service and `konnarit status` are off.\n",
                     qPrintable(instance.noBusReason));

    // For `konnarit report` run from another folder once this instance has ended.
    if (const QString problem = history::noteHistoryInUse(); !problem.isEmpty())
        std::fprintf(stderr, "konnarit: %s\n", qPrintable(problem));

    int result;
    {
        const MonitorServices services = MonitorServices::system();
        // The recorder and its two views: the windows and the session bus.
        recorder::Recorder recorder(services.recorderServices());
        auto form1 = std::make_unique<TForm1>(services, recorder);
        form1->show();
        // The other windows are made the first time they are needed.
        BusWindows windows(*form1);
        // Answers on the bus from here on, a second start's Show too; on a connection made again
        // after a loss, it answers there.
        const auto onBus = [&instance] {
            return instance.bus && instance.bus->holdsName() ? instance.bus->connection() : QDBusConnection(QString());
        };
        auto statusService = std::make_unique<bus::StatusService>(recorder, &windows, onBus());
        if (instance.bus)
            QObject::connect(instance.bus.get(), &platform::ServiceBus::reconnected, form1.get(),
                             [&](const QString& note) {
                                 if (!note.isEmpty())
                                     std::fprintf(stderr, "konnarit: %s\n", qPrintable(note));
                                 statusService.reset();
                                 statusService = std::make_unique<bus::StatusService>(recorder, &windows, onBus());
                             });
        result = app.exec();
        statusService.reset();
        form1.reset();
    }
    // What the shutdown could not show in a box, after a logout, reaches the user this way too.
    platform::notifyUnanswered();
    return result;
}
