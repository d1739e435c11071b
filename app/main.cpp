// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: a subcommand's module, or the windows' module. This executable holds no
// more than the choice, so that neither side maps the other's code.
#include "app/CommandsModule.h"
#include "app/Modules.h"
#include "app/WindowsModule.h"
#include "platform/desktop/CommandLine.h"

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    // A write past the file size limit then fails and is shown as on a full disk, instead of
    // ending the program with what it had not yet saved.
    std::signal(SIGXFSZ, SIG_IGN);
    QString failure;
    // A subcommand runs before anything of the toolkit's: it needs no display and starts fast.
    if (argc > 1 && commands::isCommand(argv[1])) {
        if (const auto run = reinterpret_cast<commands::Run>(
                modules::entry(QStringLiteral(KONNARIT_COMMANDS_MODULE), commands::RunSymbol, failure)))
            return run(argc, argv);
        std::fprintf(stderr, "konnarit: cannot run %s: %s.\n", argv[1], qPrintable(failure));
        return 1;
    }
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
    if (const auto run = reinterpret_cast<windows::Run>(
            modules::entry(QStringLiteral(KONNARIT_WINDOWS_MODULE), windows::RunSymbol, failure)))
        return run(argc, argv);
    std::fprintf(stderr, "konnarit: cannot show the windows: %s.\n", qPrintable(failure));
    return 1;
}
