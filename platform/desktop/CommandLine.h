// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The program's own options, -h/--help and -v/--version, read before the toolkit starts, so
// that neither needs a display. The toolkit's options (-platform, -display, -style...) pass
// through to it; anything else is a usage error.
struct CommandLineAnswer {
    int exitCode = 0;
    QString output; // for standard output
    QString error;  // for standard error
};

struct ProgramFacts {
    QString name;        // as typed: konnarit
    QString version;     // 1.5
    QString description; // one sentence for --help
    // The subcommands for --help, one "  name  what it does" line each; none when empty.
    QStringList commands;
};

// No answer means that the program goes on.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments, const ProgramFacts& program);

// answerCommandLine over argv, the answer written out; the exit code when the program ends here.
std::optional<int> handleCommandLine(int argc, char** argv, const ProgramFacts& program);

} // namespace platform
