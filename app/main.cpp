// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up and shutdown order.
#include "app/LoadWindows.h"
#include "app/RecordCommand.h"
#include "app/ReportCommand.h"
#include "app/StatusCommand.h"
#include "platform/desktop/CommandLine.h"

#include <csignal>
#include <cstring>

int main(int argc, char** argv) {
    // A write past the file size limit then fails and is shown as on a full disk, instead of
    // ending the program with what it had not yet saved.
    std::signal(SIGXFSZ, SIG_IGN);
    // A subcommand runs before anything of the toolkit's: it needs no display and starts fast.
    if (argc > 1 && std::strcmp(argv[1], "report") == 0)
        return runReportCommand(argc - 1, argv + 1);
    if (argc > 1 && std::strcmp(argv[1], "status") == 0)
        return runStatusCommand(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "record") == 0)
        return runRecordCommand(argc, argv);
    if (const auto exitCode = platform::handleCommandLine(
            argc, argv,
            {QStringLiteral("konnarit"),
             QStringLiteral(KONNARIT_VERSION),
             QStringLiteral("Times the connections of a point-to-point link and keeps a running total."),
             {QStringLiteral("  report    Print the history's months, days or connections, or a chart (konnarit "
                             "report --help)."),
              QStringLiteral("  status    Print the running Konnarit's state (konnarit status --help)."),
              QStringLiteral("  record    Record the connections with no window (konnarit record --help).")}}))
        return *exitCode;
    // The windows, with Qt Gui and Widgets, are a module of their own: the subcommands never map them.
    return windows::runWindowProgram(argc, argv);
}
