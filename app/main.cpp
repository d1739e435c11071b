// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up and shutdown order.
#include "dialogs/AboutMon.h"
#include "dialogs/SettingsForm.h"
#include "history/PrintMon.h"
#include "monitor/MainMon.h"
#include "platform/Application.h"
#include "platform/Display.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

// A desktop session ends its programs with SIGTERM: treat it (and Ctrl+C) like Exit, so the
// settings are written as at any other shutdown.
void quitOnTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (const QString problem = platform::displayProblem(); !problem.isEmpty()) {
        std::fprintf(stderr, "konnarit: %s.\n", qPrintable(problem));
        return 1;
    }

    // The program reads no arguments of its own; Qt gets them as it always does.
    QApplication app(argc, argv);
    // Hiding the main window (Minimized) must not end the program: only Exit and the close box do.
    QApplication::setQuitOnLastWindowClosed(false);
    QCoreApplication::processEvents();
    platform::Application::setTitle(QStringLiteral("Konnarit"));
    platform::Application::setHelpFile(QStringLiteral("MONITOR.HLP"));
    quitOnTerminationSignals();

    int result;
    {
        auto form1 = std::make_unique<TForm1>();
        auto aboutBox = std::make_unique<TAboutBox>();
        auto form2 = std::make_unique<TForm2>();
        auto settingsForm = std::make_unique<TSettingsForm>();
        form1->show();
        result = app.exec();
        // The windows go in the reverse order of their creation, the main window last.
        settingsForm.reset();
        form2.reset();
        aboutBox.reset();
        form1.reset();
    }
    return result;
}
