// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StatusOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <cstdio>

namespace {

// The usage text in parseStatusOptions() spells this number out too; the two must agree.
constexpr int UsageError = 2;

} // namespace

void sayStatus(FILE* stream, const QString& text) {
    // No newline is added: the caller ends the text itself. The converted bytes live until fputs()
    // has returned.
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

ParsedStatusOptions parseStatusOptions(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints the state of the running Konnarit."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    // The default makes value() give "text" when the option is absent, while isSet() stays false;
    // the checks below rely on that difference.
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("text (one line, as the window shows it; the default) or json "
                                                   "(every property as one object)."),
                                    QStringLiteral("form"), QStringLiteral("text"));
    const QCommandLineOption watch(QStringLiteral("watch"),
                                   QStringLiteral("Print a line at the start and at every change (JSON unless "
                                                  "--format text), until the program ends."));
    const QCommandLineOption waybar(QStringLiteral("waybar"),
                                    QStringLiteral("Print the objects a Waybar custom module with "
                                                   "\"return-type\": \"json\" reads: text, tooltip, alt (the "
                                                   "state), class (the state, and warning or critical near "
                                                   "the allowance's limit) and percentage."));
    parser.addOptions({help, format, watch, waybar});
    // The first line of Qt's help, its own usage line, is cut off and replaced by one that names
    // the subcommand. The options must be added before this, or the help would not list them.
    const QString usage = QStringLiteral("Usage: konnarit status [options]\n") +
                          parser.helpText().section(QLatin1Char('\n'), 1) +
                          QStringLiteral("\nExit status: 0, 2 for a bad option, 3 when Konnarit is not running.\n");
    ParsedStatusOptions parsed;
    const auto usageError = [&usage, &parsed](const QString& reason) {
        sayStatus(stderr, QStringLiteral("konnarit status: %1\n").arg(reason) + usage);
        parsed.exitCode = UsageError;
        return parsed;
    };
    // parse() only reports an error, where process() would end the program itself. It skips the
    // first argument as the program's name.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    // Unknown options and stray arguments are refused before this, even beside --help, but the
    // format is checked after it: --help --format xml shows the help and gives 0.
    if (parser.isSet(help)) {
        sayStatus(stdout, usage);
        parsed.exitCode = 0;
        return parsed;
    }
    const QString formName = parser.value(format);
    if (formName != QLatin1String("text") && formName != QLatin1String("json"))
        return usageError(QStringLiteral("Unknown format '%1': text or json.").arg(formName));
    // An explicit --format text is refused as well; the default alone is not, since isSet() does
    // not count it.
    if (parser.isSet(waybar) && parser.isSet(format))
        return usageError(QStringLiteral("--waybar has a form of its own; leave --format out."));
    parsed.options.watch = parser.isSet(watch);
    // --watch alone gives Json, --watch --format text gives Text, and no option at all gives Text;
    // --waybar decides the form with or without --watch.
    parsed.options.form = parser.isSet(waybar) ? StatusForm::Waybar
                          : formName == QLatin1String("json") || (parsed.options.watch && !parser.isSet(format))
                              ? StatusForm::Json
                              : StatusForm::Text;
    return parsed;
}
