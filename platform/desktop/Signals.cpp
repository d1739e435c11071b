// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_ending = 0;

// How long the orderly end may take before the signal's own action ends the program.
constexpr unsigned ShutdownSeconds = 10;

void endNow(int signal) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void onAlarm(int) {
    endNow(g_ending);
}

// Only async-signal-safe work here: the event loop reads the byte and quits. A second request,
// or an orderly end that does not come in time (a blocked call, a box that waits), ends the
// program at once.
void onSignal(int signal) {
    if (g_ending) {
        endNow(signal);
        return;
    }
    g_ending = signal;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    ::alarm(ShutdownSeconds);
}

} // namespace

bool endingBySignal() {
    return g_ending != 0;
}

void quitOnTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] const auto got = ::read(g_signalPipe[0], &byte, 1);
        // Every event loop ends, a box's as well as the main one, and so does every loop started
        // after this one: the signal may come before the main loop runs or while a box waits, and
        // the shutdown may show a box of its own.
        auto* again = new QTimer(qApp);
        QObject::connect(again, &QTimer::timeout, qApp, [] { QCoreApplication::exit(0); });
        again->start(100);
        QCoreApplication::exit(0);
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    struct sigaction alarm = {};
    alarm.sa_handler = onAlarm;
    sigemptyset(&alarm.sa_mask);
    sigaction(SIGALRM, &alarm, nullptr);
}

} // namespace platform
