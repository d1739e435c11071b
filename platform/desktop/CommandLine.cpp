// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

namespace platform {

namespace {

// What QGuiApplication and QApplication read from the command line themselves.
const char* const toolkitOptionsWithValue[] = {"platform",        "platformpluginpath",
                                               "platformtheme",   "plugin",
                                               "qwindowgeometry", "qwindowicon",
                                               "qwindowtitle",    "geometry",
                                               "title",           "icon",
                                               "display",         "name",
                                               "session",         "style",
                                               "stylesheet",      "qmljsdebugger"};
// These take no value, so the argument after one stands by itself: in "-sync notes", the word
// notes is positional and ends as a usage error.
const char* const toolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

// Differs from the 0 that help and version return, so a calling script can tell a refused command
// line from an answered one.
constexpr int UsageError = 2;

} // namespace

// Checks run in a fixed order: parse errors, positional arguments, help, then version. So "--help
// --bogus" gives the error with exit code 2, and "-h -v" prints only the help. Nothing is written
// here; the caller gets the texts.
std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments, const ProgramFacts& program) {
    QCommandLineParser parser;
    parser.setApplicationDescription(program.description);
    // The toolkit's options are single-dash words (-platform offscreen, -style=fusion).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    parser.addOption(help);
    parser.addOption(version);
    // Declared only so that the parser accepts them. The value name makes the parser take the next
    // argument too: without it, offscreen in "-platform offscreen" would count as positional and
    // be refused.
    for (const char* name : toolkitOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : toolkitFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    // The parser names the program "<executable_name>" until an application object exists.
    QString usage =
        QStringLiteral("Usage: %1 [options]\n").arg(program.name) + parser.helpText().section(QLatin1Char('\n'), 1);
    // Help text only: the parser does not learn these words, so one that is still among the
    // arguments is refused below as unexpected.
    if (!program.commands.isEmpty())
        usage += QStringLiteral("\nCommands:\n") + program.commands.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // parse() only reports failure, whereas process() would print and exit by itself, leaving the
    // caller no answer to handle.
    if (!parser.parse(arguments))
        return CommandLineAnswer{
            UsageError, {}, QStringLiteral("%1: %2\n").arg(program.name, parser.errorText()) + usage};
    // Only the first stray argument is named, even when there are several.
    if (!parser.positionalArguments().isEmpty()) {
        return CommandLineAnswer{UsageError,
                                 {},
                                 QStringLiteral("%1: Unexpected argument '%2'.\n")
                                         .arg(program.name, parser.positionalArguments().constFirst()) +
                                     usage};
    }
    if (parser.isSet(help))
        return CommandLineAnswer{0, usage, {}};
    if (parser.isSet(version))
        return CommandLineAnswer{0, QStringLiteral("%1 %2\n").arg(program.name, program.version), {}};
    return std::nullopt;
}

std::optional<int> handleCommandLine(int argc, char** argv, const ProgramFacts& program) {
    // argv[0] has to stay in the list, because the parser takes the first entry as the program's
    // name and skips it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const std::optional<CommandLineAnswer> answer = answerCommandLine(arguments, program);
    if (!answer)
        return std::nullopt;
    // An answer fills either output or error, so one of these two calls writes nothing.
    std::fputs(answer->output.toLocal8Bit().constData(), stdout);
    std::fputs(answer->error.toLocal8Bit().constData(), stderr);
    return answer->exitCode;
}

} // namespace platform
