// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportCommand.h"

#include "app/LoadWindows.h"
#include "logic/allowance/Allowance.h"
#include "logic/allowance/AllowanceWarnings.h"
#include "logic/allowance/BillingPeriod.h"
#include "logic/allowance/Plans.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/LastHistory.h"
#include "logic/report/Report.h"
#include "logic/report/ReportFormat.h"
#include "logic/report/ReportPeriod.h"
#include "logic/status/StatusSnapshot.h"
#include "logic/usage/UsageFile.h"
#include "platform/Clock.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/RegularFile.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>

namespace {

constexpr int Done = 0;
constexpr int Partial = 1;
constexpr int UsageError = 2;
// --check: no allowance to check, or no history to check it against.
constexpr int NothingToCheck = 3;

// The history is never larger than this (as the program reads it).
constexpr qint64 MaxHistoryBytes = qint64(1) << 30;

const char Help[] = "Usage: konnarit report [--months | --days [YYYY-MM] | --connections [YYYY-MM[-DD]] | --period]\n"
                    "                       [--begin YYYY-MM-DD] [--end YYYY-MM-DD] [--file PATH]\n"
                    "                       [--format text|csv|json] [--chart FILE.png [--size WxH] [--scale N]]\n"
                    "       konnarit report --check [SHARE] [--file PATH]\n"
                    "\n"
                    "Prints the history's totals, as the history window shows them, for people or for scripts.\n"
                    "\n"
                    "  --months              one row a month (the default)\n"
                    "  --days [YYYY-MM]      one row a day, of that month or of all\n"
                    "  --connections [YYYY-MM[-DD]]\n"
                    "                        one row a connection, of that month or day or of all; where a\n"
                    "                        plan of Monitor.ini has prices, CSV and JSON say what each cost\n"
                    "  --period              the days of the current billing period of the allowance\n"
                    "                        ([Allowance] of Monitor.ini), then its use, what is left (or\n"
                    "                        over) and its projection to the period's end\n"
                    "  --check [SHARE]       for scripts: one line for each limit of the allowance that has\n"
                    "                        reached one of its Warn shares this period (or SHARE, in %),\n"
                    "                        and exit status 1 when one has, 0 when none has, 3 when no\n"
                    "                        allowance is set or the history cannot be read\n"
                    "  --begin DATE          from that day on (the day a connection started)\n"
                    "  --end DATE            up to and including that day\n"
                    "  --file PATH           the history to read (default: the running Konnarit's, else the one\n"
                    "                        it last used, else Monitor.log in the working folder); the\n"
                    "                        volumes come from Monitor.usage beside it, where there is one\n"
                    "  --format FORMAT       text (default), csv (RFC 4180) or json (its schema is\n"
                    "                        " KONNARIT_SCHEMA_PATH ");\n"
                    "                        in CSV a name that starts with = + - or @ gets a leading '\n"
                    "  --chart FILE.png      draw a bar chart of --months or of --days YYYY-MM instead; it\n"
                    "                        replaces a regular file only, whole\n"
                    "  --size WxH            the chart's size (default 800x400)\n"
                    "  --scale N             device pixels a chart pixel, for HiDPI screens (default 1)\n"
                    "  -h, --help            show this help and exit\n"
                    "\n"
                    "Exit status: 0; 1 when a line could not be read (it is named on standard error and skipped)\n"
                    "or the history could not be read; 2 for a bad option, or for a chart where no picture may\n"
                    "be written.\n";

enum class Format { Text, Csv, Json };

struct Options {
    report::Query query;
    QString file; // --file; the history is looked for when it is not given
    Format format = Format::Text;
    QString chart;
    QSize size{800, 400};
    qreal scale = 1;
    bool help = false;
    bool period = false;
    bool check = false;
    std::optional<int> checkShare; // --check's own share; the allowance's Warn without one
};

void print(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

void printError(const QString& message) {
    print(stderr, (QStringLiteral("konnarit: ") + message + QLatin1Char('\n')).toUtf8());
}

int usageError(const QString& message) {
    printError(message);
    print(stderr, "Try 'konnarit report --help'.\n");
    return UsageError;
}

std::optional<QDate> isoDate(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

std::optional<QDate> isoMonth(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text + QStringLiteral("-01"), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

void narrow(report::Query& query, std::optional<QDate> begin, std::optional<QDate> end) {
    if (begin && (!query.begin || *begin > *query.begin))
        query.begin = begin;
    if (end && (!query.end || *end < *query.end))
        query.end = end;
}

// The parsed options, or the exit status of a usage error already told.
std::variant<Options, int> parseOptions(const QStringList& args) {
    Options options;
    std::optional<QDate> begin, end, within, withinEnd;
    int kinds = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString arg = args.at(i);
        std::optional<QString> attached;
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            attached = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
        }
        // An option's value: attached with "=", or the next argument.
        const auto value = [&]() -> std::optional<QString> {
            if (attached)
                return attached;
            if (i + 1 < args.size())
                return args.at(++i);
            return std::nullopt;
        };
        // An optional value: attached, or a next argument that does not start with "-".
        const auto optionalValue = [&]() -> std::optional<QString> {
            if (attached)
                return attached;
            if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-')))
                return args.at(++i);
            return std::nullopt;
        };
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            options.help = true;
        } else if (arg == QLatin1String("--months")) {
            if (attached)
                return usageError(QStringLiteral("--months takes no value."));
            options.query.kind = report::Kind::Months;
            ++kinds;
        } else if (arg == QLatin1String("--days")) {
            options.query.kind = report::Kind::Days;
            ++kinds;
            if (const auto month = optionalValue()) {
                const auto first = isoMonth(*month);
                if (!first)
                    return usageError(QStringLiteral("--days wants a month as YYYY-MM, not '%1'.").arg(*month));
                within = *first;
                withinEnd = first->addMonths(1).addDays(-1);
            }
        } else if (arg == QLatin1String("--period")) {
            if (attached)
                return usageError(QStringLiteral("--period takes no value."));
            options.query.kind = report::Kind::Days;
            options.period = true;
            ++kinds;
        } else if (arg == QLatin1String("--check")) {
            options.check = true;
            if (const auto share = optionalValue()) {
                QString digits = *share;
                if (digits.endsWith(QLatin1Char('%')))
                    digits.chop(1);
                bool ok = false;
                const int percent = digits.toInt(&ok);
                // As the allowance's Warn takes them.
                if (!ok || percent < 1 || percent > 1000 || digits.startsWith(QLatin1Char('+')))
                    return usageError(
                        QStringLiteral("--check wants a share from 1 to 1000 (per cent), not '%1'.").arg(*share));
                options.checkShare = percent;
            }
        } else if (arg == QLatin1String("--connections")) {
            options.query.kind = report::Kind::Connections;
            ++kinds;
            if (const auto when = optionalValue()) {
                if (const auto month = isoMonth(*when)) {
                    within = *month;
                    withinEnd = month->addMonths(1).addDays(-1);
                } else if (const auto day = isoDate(*when)) {
                    within = withinEnd = *day;
                } else {
                    return usageError(
                        QStringLiteral("--connections wants a month or a day as YYYY-MM or YYYY-MM-DD, not '%1'.")
                            .arg(*when));
                }
            }
        } else if (arg == QLatin1String("--begin") || arg == QLatin1String("--end")) {
            const auto text = value();
            if (!text)
                return usageError(QStringLiteral("%1 wants a date as YYYY-MM-DD.").arg(arg));
            const auto date = isoDate(*text);
            if (!date)
                return usageError(QStringLiteral("%1 wants a date as YYYY-MM-DD, not '%2'.").arg(arg, *text));
            (arg == QLatin1String("--begin") ? begin : end) = date;
        } else if (arg == QLatin1String("--file")) {
            const auto path = value();
            if (!path || path->isEmpty())
                return usageError(QStringLiteral("--file wants the history's path."));
            options.file = *path;
        } else if (arg == QLatin1String("--format")) {
            const auto name = value();
            if (name == QLatin1String("text"))
                options.format = Format::Text;
            else if (name == QLatin1String("csv"))
                options.format = Format::Csv;
            else if (name == QLatin1String("json"))
                options.format = Format::Json;
            else
                return usageError(
                    QStringLiteral("--format is text, csv or json, not '%1'.").arg(name.value_or(QString())));
        } else if (arg == QLatin1String("--chart")) {
            const auto path = value();
            if (!path || path->isEmpty())
                return usageError(QStringLiteral("--chart wants the picture's path (FILE.png)."));
            options.chart = *path;
        } else if (arg == QLatin1String("--size")) {
            static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
            const auto text = value();
            const QRegularExpressionMatch match = form.match(text.value_or(QString()));
            const int w = match.captured(1).toInt(), h = match.captured(2).toInt();
            if (!match.hasMatch() || w < 100 || h < 100 || w > 10000 || h > 10000)
                return usageError(QStringLiteral("--size wants WxH from 100x100 to 10000x10000, not '%1'.")
                                      .arg(text.value_or(QString())));
            options.size = QSize(w, h);
        } else if (arg == QLatin1String("--scale")) {
            const auto text = value();
            bool ok = false;
            const double scale = text.value_or(QString()).toDouble(&ok);
            // Asked so that NaN, which compares false to everything, is refused too.
            if (!ok || !(scale >= 0.5 && scale <= 4))
                return usageError(
                    QStringLiteral("--scale wants a number from 0.5 to 4, not '%1'.").arg(text.value_or(QString())));
            options.scale = scale;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("Unknown option '%1'.").arg(args.at(i)));
        } else {
            return usageError(QStringLiteral("Unexpected argument '%1'.").arg(arg));
        }
    }
    if (options.help)
        return options;
    if (options.check && (kinds > 0 || !options.chart.isEmpty()))
        return usageError(
            QStringLiteral("--check stands alone: leave out --months, --days, --connections, --period and "
                           "--chart."));
    if (kinds > 1)
        return usageError(QStringLiteral("Give one of --months, --days, --connections and --period."));
    if (begin && end && *begin > *end)
        return usageError(QStringLiteral("--begin is after --end."));
    narrow(options.query, within, withinEnd);
    narrow(options.query, begin, end);
    if (!options.chart.isEmpty()) {
        const bool oneMonth = options.query.kind == report::Kind::Days && within;
        if (options.period || !(options.query.kind == report::Kind::Months || oneMonth))
            return usageError(QStringLiteral("--chart draws --months or --days YYYY-MM."));
    }
    return options;
}

// --check: a line for each limit that reached a share this period; 1 when one did.
int checkAllowance(const Options& options, const history::HistoryLineList& lines, const allowance::LineBytes& bytesOf,
                   const platform::FormatSettings& settings) {
    const allowance::Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
    for (const allowance::AllowanceProblem& problem : allowance.problems)
        printError(problem.text());
    if (!allowance.isSet()) {
        printError(QStringLiteral("No allowance is set: --check needs a Time or a Data limit in the [Allowance] "
                                  "section of Monitor.ini (the help tells how)."));
        return NothingToCheck;
    }
    const allowance::PeriodStatus status =
        allowance::periodStatus(allowance, lines, bytesOf, QDateTime::currentDateTime(), std::nullopt, settings);
    const QList<allowance::AllowanceWarning> reached =
        allowance::reachedWarnings(allowance, status, options.checkShare);
    QByteArray out;
    for (const allowance::AllowanceWarning& warning : reached)
        out += warning.text.toUtf8() + '\n';
    print(stdout, out);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        printError(QStringLiteral("Cannot write the check."));
        return NothingToCheck;
    }
    return reached.isEmpty() ? Done : Partial;
}

// The same file under another name (a link, a path with "..") is the same file.
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a), second(b);
    if (!first.exists() || !second.exists())
        return first.absoluteFilePath() == second.absoluteFilePath();
    return first.canonicalFilePath() == second.canonicalFilePath();
}

int writeChart(const report::Report& built, const Options& options, qint64 allowanceSeconds) {
    // Drawn by the windows' module, the one part of the report that needs Qt Gui.
    const windows::Chart png = windows::drawChart(built, allowanceSeconds, options.size, options.scale);
    if (!png.error.isEmpty()) {
        printError(QStringLiteral("Cannot write the chart \"%1\": %2.").arg(options.chart, png.error));
        return Partial;
    }
    // Replaced whole and only where a file may stand, as the program's own files are.
    try {
        platform::writeFileAtomically(options.chart, png.png);
    } catch (const platform::Error& error) {
        printError(error.message());
        return Partial;
    }
    return Done;
}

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

// The history the running instance writes, as it tells on the session bus; empty when none runs
// or it does not answer in time.
QString runningInstanceHistory() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(status::StatusBusName))
        return {};
    QDBusMessage get =
        QDBusMessage::createMethodCall(status::StatusBusName, status::StatusObjectPath,
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << status::StatusInterface << QStringLiteral("HistoryFile");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const QString path = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant().toString();
    return QDir::isAbsolutePath(path) ? path : QString();
}

// Without --file: the running instance's history, else the one the program used last, else the
// current folder's; said on standard error when it is not the current folder's.
QString chooseHistory() {
    const QString here = history::HistoryFileName;
    QString path = runningInstanceHistory();
    QString whose = QStringLiteral("the running Konnarit's history");
    if (path.isEmpty()) {
        path = history::lastHistoryPath().value_or(QString());
        whose = QStringLiteral("the history Konnarit last used");
    }
    if (path.isEmpty() || sameFile(path, here))
        return here;
    printError(QStringLiteral("Reading %1, \"%2\".").arg(whose, path));
    return path;
}

} // namespace

int runReportCommand(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const auto parsed = parseOptions(args);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    if (std::get<Options>(parsed).help) {
        print(stdout, Help);
        return Done;
    }
    Options options = std::get<Options>(parsed);
    const std::unique_ptr<QCoreApplication> app = makeApplication(!options.chart.isEmpty());
    const bool chosen = options.file.isEmpty();
    if (chosen)
        options.file = chooseHistory();
    if (!options.chart.isEmpty() && sameFile(options.chart, options.file))
        return usageError(QStringLiteral("The chart \"%1\" would replace the history.").arg(options.chart));
    // Refused before the history is read: only a file, or a new one in a folder that takes it.
    if (!options.chart.isEmpty()) {
        if (const QString refusal = platform::replaceRefusal(options.chart); !refusal.isEmpty()) {
            printError(
                QStringLiteral("Cannot write the chart \"%1\": %2").arg(options.chart, platform::asSentence(refusal)));
            return UsageError;
        }
    }

    const platform::MappedRegularFile file = platform::mapRegularFile(options.file, MaxHistoryBytes);
    // The program's own history before its first connection: a report of nothing, told in one
    // line (on standard error where a document for scripts or a chart follows).
    if (chosen && file.status == platform::RegularFile::Status::Missing) {
        const QString nothing = QStringLiteral("No connection is recorded yet in \"%1\".").arg(options.file);
        if (options.format == Format::Text && options.chart.isEmpty() && !options.period) {
            print(stdout, (nothing + QLatin1Char('\n')).toUtf8());
            return std::fflush(stdout) == 0 ? Done : Partial;
        }
        printError(nothing);
    } else if (file.status != platform::RegularFile::Status::Read) {
        printError(QStringLiteral("Cannot read the history \"%1\": %2")
                       .arg(options.file, file.status == platform::RegularFile::Status::Missing
                                              ? QStringLiteral("There is no such file.")
                                              : platform::asSentence(file.problem)));
        return options.check ? NothingToCheck : Partial;
    }

    platform::FormatSettings& settings = platform::formatSettings();
    // The program writes its dates with "/" whatever the locale says.
    settings.dateSeparator = QLatin1Char('/');
    const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(file.data);

    // The volumes recorded beside the history, where there are any; a broken line of them is
    // named and counts for nothing, as in the program.
    int status = Done;
    const qsizetype slash = options.file.lastIndexOf(QLatin1Char('/'));
    const QString usagePath = options.file.left(slash + 1) + usage::UsageFileName;
    const platform::MappedRegularFile usageFile = platform::mapRegularFile(usagePath, MaxHistoryBytes);
    usage::UsageList usageLines;
    usage::LineVolumes volumes;
    report::VolumeLookup lookup;
    if (usageFile.status == platform::RegularFile::Status::Read) {
        usageLines = usage::UsageList::fromFileBytes(usageFile.data);
        for (const usage::UsageList::BrokenLine& broken : usageLines.brokenLines()) {
            printError(QStringLiteral("%1:%2: %3; the line is skipped.")
                           .arg(usagePath, QString::number(broken.number), broken.reason));
            status = Partial;
        }
        volumes = usageLines.match(lines);
        lookup = [&volumes](qsizetype line) { return volumes.of(line); };
    } else if (usageFile.status == platform::RegularFile::Status::Unreadable) {
        printError(QStringLiteral("Cannot read the volumes \"%1\": %2")
                       .arg(usagePath, platform::asSentence(usageFile.problem)));
        status = Partial;
    }

    if (options.check)
        return checkAllowance(options, lines, allowance::billedBytes(volumes), settings);

    // The billing period: its days are the report's, and its use, limits and projection follow it.
    std::optional<allowance::PeriodStatus> period;
    report::Query query = options.query;
    if (options.period) {
        const allowance::Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
        for (const allowance::AllowanceProblem& problem : allowance.problems)
            printError(problem.text());
        if (!allowance.isSet()) {
            printError(QStringLiteral("No allowance is set: --period needs a Time or a Data limit in the [Allowance] "
                                      "section of Monitor.ini (the help tells how)."));
            return Partial;
        }
        // What a line carried, from the volumes recorded beside the history, matched to the lines
        // by their places: received and sent together, as the running program bills them.
        const allowance::LineBytes bytesOf = allowance::billedBytes(volumes);
        period =
            allowance::periodStatus(allowance, lines, bytesOf, QDateTime::currentDateTime(), std::nullopt, settings);
        const QDate first = period->period.start.date(), last = period->period.end.date().addDays(-1);
        if (!query.begin || *query.begin < first)
            query.begin = first;
        if (!query.end || *query.end > last)
            query.end = last;
    }

    const int currentYear = platform::fourDigitYear(platform::systemClocks()->now());
    // What each connection cost, where a plan of Monitor.ini has prices; without one the report
    // has no cost columns at all.
    QList<allowance::Plan> plans;
    QList<std::optional<allowance::LineCost>> costs;
    if (query.kind == report::Kind::Connections) {
        plans = allowance::readPlans(QStringLiteral("Monitor.ini"));
        if (std::any_of(plans.cbegin(), plans.cend(), [](const allowance::Plan& p) { return p.prices.isPriced(); })) {
            // --period has named the problems of [Allowance]'s limits already.
            for (const allowance::Plan& plan : plans) {
                const QList<allowance::AllowanceProblem> problems =
                    plan.name.isEmpty() && options.period ? plan.prices.problems : plan.problems();
                for (const allowance::AllowanceProblem& problem : problems)
                    printError(problem.text());
            }
            costs = allowance::lineCosts(plans, lines, allowance::billedBytes(volumes), settings, currentYear);
            query.costs = [&plans, &costs](qsizetype line) -> std::optional<report::Cost> {
                const std::optional<allowance::LineCost> cost = costs.value(line);
                if (!cost)
                    return std::nullopt;
                const allowance::Prices& prices = plans[cost->plan].prices;
                return report::Cost{cost->minor, prices.currency, prices.minorDigits};
            };
        }
    }
    const auto tellSkipped = [&](const report::Report& built) {
        for (const report::SkippedLine& line : built.skipped)
            printError(QStringLiteral("%1:%2: %3; the line is skipped: %4")
                           .arg(options.file, QString::number(line.line), line.reason, line.text));
        if (!built.skipped.isEmpty())
            status = Partial;
    };
    const auto flushed = [&] {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            printError(QStringLiteral("Cannot write the report."));
            return Partial;
        }
        return status;
    };
    // One row a connection: written as the rows are made, so that years of them take no more
    // memory than the months.
    if (query.kind == report::Kind::Connections && options.chart.isEmpty()) {
        const report::ConnectionRows rows = [&](const report::ConnectionSink& sink) {
            return report::buildReport(lines, query, settings, currentYear, lookup, sink);
        };
        const report::Output write = [](QByteArrayView bytes) {
            std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout);
        };
        switch (options.format) {
        case Format::Text:
            tellSkipped(report::writeConnectionsText(rows, settings, write));
            break;
        case Format::Csv:
            tellSkipped(report::writeConnectionsCsv(rows, write, bool(query.costs)));
            break;
        case Format::Json:
            tellSkipped(report::writeConnectionsJson(rows, query, options.file, lookup ? usagePath : QString(), write));
            break;
        }
        return flushed();
    }
    // One row a day likewise: a day's row leaves once it is whole.
    if (query.kind == report::Kind::Days && options.chart.isEmpty()) {
        const report::DayRows rows = [&](const report::DaySink& sink) {
            return report::buildReport(lines, query, settings, currentYear, lookup, sink);
        };
        const report::Output write = [](QByteArrayView bytes) {
            std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout);
        };
        switch (options.format) {
        case Format::Text:
            tellSkipped(report::writeDaysText(rows, settings, write));
            if (period)
                print(stdout, report::periodText(*period));
            break;
        case Format::Csv:
            tellSkipped(report::writeDaysCsv(rows, write));
            break;
        case Format::Json:
            // The period goes last in the document, as one member more.
            tellSkipped(report::writeDaysJson(rows, query, options.file, lookup ? usagePath : QString(),
                                              period ? ",\n  \"period\": " + report::periodJson(*period) : QByteArray(),
                                              write));
            break;
        }
        return flushed();
    }
    const report::Report built = report::buildReport(lines, query, settings, currentYear, lookup);
    tellSkipped(built);
    if (!options.chart.isEmpty()) {
        const allowance::Allowance allowance = allowance::readAllowance(QStringLiteral("Monitor.ini"));
        if (writeChart(built, options, allowance.seconds.value_or(0)) != Done)
            status = Partial;
        return status;
    }
    switch (options.format) {
    case Format::Text:
        print(stdout, report::formatText(built, settings));
        if (period)
            print(stdout, report::periodText(*period));
        break;
    case Format::Csv:
        print(stdout, report::formatCsv(built));
        break;
    case Format::Json: {
        QByteArray json = report::formatJson(built, options.file, lookup ? usagePath : QString());
        // The period goes last in the document, as one member more.
        if (period && json.endsWith("\n}\n"))
            json.insert(json.size() - 3, ",\n  \"period\": " + report::periodJson(*period));
        print(stdout, json);
        break;
    }
    }
    return flushed();
}
