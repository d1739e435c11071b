// SPDX-License-Identifier: GPL-3.0-or-later
// The subcommands, the module's side (CommandsModule.h).
#include "app/CommandsModule.h"
#include "app/RecordCommand.h"
#include "app/ReportCommand.h"
#include "app/StatusCommand.h"

#include <QtGlobal>

#include <cstring>

// Hands the command line on to the subcommand argv[1] names, which must be there; report alone
// gets it shifted by one, so that its argv[0] is "report".
extern "C" Q_DECL_EXPORT int konnaritRunCommand(int argc, char** argv) {
    if (std::strcmp(argv[1], "report") == 0)
        return runReportCommand(argc - 1, argv + 1);
    if (std::strcmp(argv[1], "status") == 0)
        return runStatusCommand(argc, argv);
    return runRecordCommand(argc, argv);
}
