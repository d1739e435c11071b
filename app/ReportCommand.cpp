// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportCommand.h"

#include "app/LoadWindows.h"
#include "app/ReportAllowance.h"
#include "app/ReportCosts.h"
#include "app/ReportInputs.h"
#include "app/ReportLive.h"
#include "app/ReportOptions.h"
#include "app/ReportPrint.h"
#include "app/ReportWriting.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <variant>

using namespace reportcmd;

namespace {

// The application the report needs: the chart's fonts come with a platform, and the offscreen
// one needs no display (it is taken whatever the environment names); the bus needs an
// application of any kind.
std::unique_ptr<QCoreApplication> makeApplication(bool chart) {
    static int argc = 3;
    static char name[] = "konnarit";
    static char platformOption[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platformOption, offscreen, nullptr};
    // The toolkit's remarks on a session it does not need (no runtime folder, no session bus) are
    // not the report's: only its errors go to standard error.
    static QtMessageHandler toolkit = nullptr;
    toolkit = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type != QtCriticalMsg && type != QtFatalMsg)
            return;
        if (toolkit)
            toolkit(type, context, message);
        else
            printError(message);
    });
    if (chart)
        return windows::chartApplication(argc, argv);
    // The application keeps a reference to its count of arguments.
    static int noArguments = 1;
    return std::make_unique<QCoreApplication>(noArguments, argv);
}

// A chart may not replace the history, and only a file, or a new one in a folder that takes it:
// refused before the history is read. The exit status of the refusal, told.
std::optional<int> refuseChart(const Options& options) {
    if (options.chart.isEmpty())
        return std::nullopt;
    if (sameFile(options.chart, options.file))
        return usageError(QStringLiteral("The chart \"%1\" would replace the history.").arg(options.chart));
    if (const QString refusal = platform::replaceRefusal(options.chart); !refusal.isEmpty()) {
        printError(
            QStringLiteral("Cannot write the chart \"%1\": %2").arg(options.chart, platform::asSentence(refusal)));
        return UsageError;
    }
    return std::nullopt;
}

int runReport(Options& options) {
    const std::unique_ptr<QCoreApplication> app = makeApplication(!options.chart.isEmpty());
    const bool chosen = options.file.isEmpty();
    if (chosen)
        options.file = chooseHistory();
    if (const std::optional<int> refused = refuseChart(options))
        return *refused;

    platform::FormatSettings& settings = platform::formatSettings();
    // The program writes its dates with "/" whatever the locale says.
    settings.dateSeparator = QLatin1Char('/');
    Inputs inputs;
    if (const std::optional<int> ended = readInputs(options, chosen, inputs))
        return *ended;
    // The period counts the connection the running program times, as its tooltip does.
    report::LiveConnection live;
    if (options.check || options.period)
        live = liveConnection(options.file);
    if (options.check)
        return checkAllowance(options, inputs, live, settings);

    // The billing period: its days are the report's, and its use, limits and projection follow it.
    std::optional<PeriodReport> period;
    report::Query query = options.query;
    if (options.period) {
        auto status = billingPeriod(inputs, live, settings, query);
        if (const int* refused = std::get_if<int>(&status))
            return *refused;
        period = std::get<PeriodReport>(std::move(status));
    }

    const int currentYear = platform::fourDigitYear(platform::systemClocks()->now());
    Costs costs;
    // Every table has its cost column where a plan has prices; the chart draws time alone.
    if (options.chart.isEmpty())
        priceConnections(inputs, settings, currentYear, options.period, costs, query);
    return writeReport({options, query, inputs, period, settings, currentYear});
}

} // namespace

int runReportCommand(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    auto parsed = parseOptions(args);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    Options& options = std::get<Options>(parsed);
    if (options.help) {
        print(stdout, Help);
        return Done;
    }
    return runReport(options);
}
