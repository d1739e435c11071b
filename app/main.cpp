// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up and shutdown order.
#include "forms/AboutMon.h"
#include "forms/MainMon.h"
#include "forms/PrintMon.h"
#include "forms/SettingsForm.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/CommandLine.h"
#include "platform/desktop/Display.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Signals.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    // A write past the file size limit then fails and is shown as on a full disk, instead of
    // ending the program with what it had not yet saved.
    std::signal(SIGXFSZ, SIG_IGN);
    if (const auto exitCode = platform::handleCommandLine(
            argc, argv,
            {QStringLiteral("konnarit"), QStringLiteral(KONNARIT_VERSION),
             QStringLiteral("Times the connections of a point-to-point link and keeps a running total.")}))
        return *exitCode;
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

    int result;
    {
        auto form1 = std::make_unique<TForm1>();
        form1->show();
        // The main window goes to the screen first: the hidden windows' controls cost more than the
        // rest of the start, and none of them is shown before the user asks for it.
        QCoreApplication::processEvents();
        auto aboutBox = std::make_unique<TAboutBox>();
        auto form2 = std::make_unique<TForm2>();
        auto settingsForm = std::make_unique<TSettingsForm>();
        result = app.exec();
        // The windows go in the reverse order of their creation, the main window last.
        settingsForm.reset();
        form2.reset();
        aboutBox.reset();
        form1.reset();
    }
    // What the shutdown could not show in a box, after a logout, reaches the user this way too.
    platform::notifyUnanswered();
    return result;
}
