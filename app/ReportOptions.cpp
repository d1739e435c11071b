// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportOptions.h"

#include "app/ReportPrint.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace reportcmd {

// Turns the arguments after "report" into checked Options, or into the exit status of an error
// already told. parseOptions steps a Reading through the list and finds each argument's handler in
// Taken; the handler fetches its own value from the Reading and stores it in the options or in the
// date bounds kept beside them. Those bounds reach the query only in checkTogether, once all is
// read, so the options may come in any order. A first refusal ends the reading, even when help was
// asked for before it.
const char Help[] = "Usage: konnarit report [--months | --days [YYYY-MM] | --connections [YYYY-MM[-DD]] | --period |\n"
                    "                        --by name]\n"
                    "                       [--begin YYYY-MM-DD] [--end YYYY-MM-DD] [--file PATH]\n"
                    "                       [--format text|csv|json] [--chart FILE.png [--size WxH] [--scale N]]\n"
                    "       konnarit report --check [SHARE] [--file PATH]\n"
                    "\n"
                    "Prints the history's totals, as the history window shows them, for people or for scripts.\n"
                    "\n"
                    "  --months              one row a month (the default)\n"
                    "  --days [YYYY-MM]      one row a day, of that month or of all; months and days add up\n"
                    "                        their connections' costs where a plan has prices\n"
                    "  --connections [YYYY-MM[-DD]]\n"
                    "                        one row a connection, of that month or day or of all; where a\n"
                    "                        plan of Monitor.ini has prices, also what each cost\n"
                    "  --by name             one row a connection name: its time, connections, volumes and\n"
                    "                        cost\n"
                    "  --period              the days of the current billing period of the allowance\n"
                    "                        ([Allowance] of Monitor.ini), then its use, what is left (or\n"
                    "                        over) and its projection to the period's end, the running\n"
                    "                        Konnarit's connection counted\n"
                    "  --check [SHARE]       for scripts: one line for each limit (and budget) of each plan,\n"
                    "                        [Allowance] and every [Allowance NAME] by its own period, that\n"
                    "                        has reached one of its Warn shares this period (or SHARE, in\n"
                    "                        %), the running connection counted, and exit status 1 when one\n"
                    "                        has, 0 when none has, 3 when no plan has a limit or a budget or\n"
                    "                        the history cannot be read\n"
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

namespace {

// The pattern fixes the digits and the parse then checks the calendar: 2024-02-30 passes the first
// and fails the second.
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
    // A month is held as its first day, so 2024-13 is refused as the impossible date 2024-13-01,
    // and callers work out the last day themselves.
    const QDate date = QDate::fromString(text + QStringLiteral("-01"), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// Only tightens the query: the later begin and the earlier end win, and a bound that is absent
// changes nothing.
void narrow(report::Query& query, std::optional<QDate> begin, std::optional<QDate> end) {
    if (begin && (!query.begin || *begin > *query.begin))
        query.begin = begin;
    if (end && (!query.end || *end < *query.end))
        query.end = end;
}

// An option's handler gives the exit status of its usage error, none when it took the option.
using Refusal = std::optional<int>;

// The arguments as they are read, one option at a time, and what they said so far.
class Reading {
public:
    explicit Reading(const QStringList& args) : args(args) {}

    // Steps to the next argument and splits it at its first "=": "--file=a=b" becomes "--file"
    // with the value "a=b", and "--file=" has an empty value, which is not the same as none. A
    // single dash is not split, so "-h=1" stays whole and is unknown. The other methods need a
    // call of this that returned true.
    bool next() {
        if (++i >= args.size())
            return false;
        arg = args.at(i);
        // Cleared for each argument, or an option without a value would inherit the one before it.
        attached.reset();
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            // Taken before the name is cut, since the cut drops the value from `arg`.
            attached = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
        }
        return true;
    }

    // An option's value: attached with "=", or the next argument.
    std::optional<QString> value() {
        if (attached)
            return attached;
        // Takes the next argument whatever it looks like, so "--file --months" reads "--months" as
        // the path. Moving `i` on keeps next() from reading the value again as an option.
        if (i + 1 < args.size())
            return args.at(++i);
        return std::nullopt;
    }

    // An optional value: attached, or a next argument that does not start with "-".
    std::optional<QString> optionalValue() {
        if (attached)
            return attached;
        // The dash test is what lets "--days --begin 2024-03-05" mean --days without a month; the
        // argument is then left for next().
        if (i + 1 < args.size() && !args.at(i + 1).startsWith(QLatin1Char('-')))
            return args.at(++i);
        return std::nullopt;
    }

    // The argument as given, with its attached value.
    const QString& given() const { return args.at(i); }

    // Only a reference: the list must outlive the Reading.
    const QStringList& args;
    // Before the first argument, as next() counts up before it reads.
    qsizetype i = -1;
    QString arg; // the option's name, without its attached value
    std::optional<QString> attached;

    Options options;
    // The days of --begin and --end, then the span named after --days or --connections. They are
    // kept apart because checkTogether compares only the first two with each other, and because a
    // set `within` tells that a month was named.
    std::optional<QDate> begin, end, within, withinEnd;
    // Counts mentions, not different kinds: "--days --days" gives 2 and is refused like "--days
    // --months".
    int kinds = 0; // of --months, --days, --connections and --period
};

Refusal takeHelp(Reading& r) {
    r.options.help = true;
    return std::nullopt;
}

Refusal takeMonths(Reading& r) {
    // Only an attached value shows here; a separate word after --months is met on the next turn
    // and refused as an unexpected argument.
    if (r.attached)
        return usageError(QStringLiteral("--months takes no value."));
    r.options.query.kind = report::Kind::Months;
    ++r.kinds;
    return std::nullopt;
}

Refusal takeDays(Reading& r) {
    r.options.query.kind = report::Kind::Days;
    ++r.kinds;
    if (const auto month = r.optionalValue()) {
        const auto first = isoMonth(*month);
        if (!first)
            return usageError(QStringLiteral("--days wants a month as YYYY-MM, not '%1'.").arg(*month));
        r.within = *first;
        // One month on and one day back finds the last day whatever the month's length:
        // 2024-02-01, 2024-03-01, 2024-02-29.
        r.withinEnd = first->addMonths(1).addDays(-1);
    }
    return std::nullopt;
}

Refusal takePeriod(Reading& r) {
    if (r.attached)
        return usageError(QStringLiteral("--period takes no value."));
    // The period is a report of days with a flag beside it; no span is set here.
    r.options.query.kind = report::Kind::Days;
    r.options.period = true;
    ++r.kinds;
    return std::nullopt;
}

Refusal takeCheck(Reading& r) {
    r.options.check = true;
    if (const auto share = r.optionalValue()) {
        QString digits = *share;
        // One sign is cut, so "80%" and "80" are the same, while "80%%" is no number.
        if (digits.endsWith(QLatin1Char('%')))
            digits.chop(1);
        bool ok = false;
        const int percent = digits.toInt(&ok);
        // As the allowance's Warn takes them.
        if (!ok || percent < 1 || percent > 1000 || digits.startsWith(QLatin1Char('+')))
            return usageError(QStringLiteral("--check wants a share from 1 to 1000 (per cent), not '%1'.").arg(*share));
        r.options.checkShare = percent;
    }
    return std::nullopt;
}

Refusal takeConnections(Reading& r) {
    r.options.query.kind = report::Kind::Connections;
    ++r.kinds;
    if (const auto when = r.optionalValue()) {
        // Both patterns cover the whole text, so a value fits one of them at most and the order of
        // the two tries does not matter.
        if (const auto month = isoMonth(*when)) {
            r.within = *month;
            r.withinEnd = month->addMonths(1).addDays(-1);
        } else if (const auto day = isoDate(*when)) {
            // Both ends belong to the span, so a single day is its own begin and end.
            r.within = r.withinEnd = *day;
        } else {
            return usageError(
                QStringLiteral("--connections wants a month or a day as YYYY-MM or YYYY-MM-DD, not '%1'.").arg(*when));
        }
    }
    return std::nullopt;
}

Refusal takeBy(Reading& r) {
    const auto what = r.value();
    // An absent value is unequal to "name" too, so a bare --by is refused here and shown as ''.
    if (what != QLatin1String("name"))
        return usageError(QStringLiteral("--by takes name, not '%1'.").arg(what.value_or(QString())));
    // Shares its kind with --connections, and `kinds` does not count it: checkTogether asks for
    // `byName` itself. The kind also makes --chart refuse it there, as it is neither months nor
    // days.
    r.options.query.kind = report::Kind::Connections;
    r.options.byName = true;
    return std::nullopt;
}

// --begin and --end.
Refusal takeDay(Reading& r) {
    // One handler serves both options: `arg` names the option in the messages and picks the bound
    // to set. Given twice, the last date stands.
    const auto text = r.value();
    if (!text)
        return usageError(QStringLiteral("%1 wants a date as YYYY-MM-DD.").arg(r.arg));
    const auto date = isoDate(*text);
    if (!date)
        return usageError(QStringLiteral("%1 wants a date as YYYY-MM-DD, not '%2'.").arg(r.arg, *text));
    (r.arg == QLatin1String("--begin") ? r.begin : r.end) = date;
    return std::nullopt;
}

Refusal takeFile(Reading& r) {
    const auto path = r.value();
    // "--file=" is refused as well, because an empty `file` means that none was given.
    if (!path || path->isEmpty())
        return usageError(QStringLiteral("--file wants the history's path."));
    r.options.file = *path;
    return std::nullopt;
}

Refusal takeFormat(Reading& r) {
    const auto name = r.value();
    if (name == QLatin1String("text"))
        r.options.format = Format::Text;
    else if (name == QLatin1String("csv"))
        r.options.format = Format::Csv;
    else if (name == QLatin1String("json"))
        r.options.format = Format::Json;
    else
        return usageError(QStringLiteral("--format is text, csv or json, not '%1'.").arg(name.value_or(QString())));
    return std::nullopt;
}

Refusal takeChart(Reading& r) {
    const auto path = r.value();
    // An empty path must not pass: later code takes an empty `chart` to mean that no chart is
    // wanted.
    if (!path || path->isEmpty())
        return usageError(QStringLiteral("--chart wants the picture's path (FILE.png)."));
    r.options.chart = *path;
    return std::nullopt;
}

Refusal takeSize(Reading& r) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const auto text = r.value();
    const QRegularExpressionMatch match = form.match(text.value_or(QString()));
    // Without a match both captures are empty and read as 0. Five digits at most keep the numbers
    // well within an int, so 99999 is read rightly and then refused by the upper limit.
    const int w = match.captured(1).toInt(), h = match.captured(2).toInt();
    if (!match.hasMatch() || w < 100 || h < 100 || w > 10000 || h > 10000)
        return usageError(
            QStringLiteral("--size wants WxH from 100x100 to 10000x10000, not '%1'.").arg(text.value_or(QString())));
    r.options.size = QSize(w, h);
    return std::nullopt;
}

Refusal takeScale(Reading& r) {
    const auto text = r.value();
    bool ok = false;
    // A missing value becomes the empty string, which is no number and leaves `ok` false.
    const double scale = text.value_or(QString()).toDouble(&ok);
    // Asked so that NaN, which compares false to everything, is refused too.
    if (!ok || !(scale >= 0.5 && scale <= 4))
        return usageError(
            QStringLiteral("--scale wants a number from 0.5 to 4, not '%1'.").arg(text.value_or(QString())));
    r.options.scale = scale;
    return std::nullopt;
}

// `name` is compared with the argument after its "=value" was split off, so it is written here
// without one.
struct Option {
    const char* name;
    Refusal (*take)(Reading&);
};

// The count is part of the type: one entry more without raising it does not compile, and a count
// too high leaves entries with a null name and handler.
const std::array<Option, 15> Taken{{
    {"-h", takeHelp},
    {"--help", takeHelp},
    {"--months", takeMonths},
    {"--days", takeDays},
    {"--period", takePeriod},
    {"--check", takeCheck},
    {"--connections", takeConnections},
    {"--by", takeBy},
    {"--begin", takeDay},
    {"--end", takeDay},
    {"--file", takeFile},
    {"--format", takeFormat},
    {"--chart", takeChart},
    {"--size", takeSize},
    {"--scale", takeScale},
}};

// What the options say together, once each is read.
Refusal checkTogether(Reading& r) {
    Options& options = r.options;
    // Asked first, so that "--check --days --months" is told about --check rather than about the
    // two kinds.
    if (options.check && (r.kinds > 0 || options.byName || !options.chart.isEmpty()))
        return usageError(
            QStringLiteral("--check stands alone: leave out --months, --days, --connections, --period and "
                           "--chart."));
    if (r.kinds > 1)
        return usageError(QStringLiteral("Give one of --months, --days, --connections and --period."));
    if (options.byName && r.kinds > 0)
        return usageError(QStringLiteral("--by name stands alone: leave out --months, --days, --connections and "
                                         "--period; --begin and --end narrow it."));
    // Equal dates pass and give a report of that one day.
    if (r.begin && r.end && *r.begin > *r.end)
        return usageError(QStringLiteral("--begin is after --end."));
    // Either order gives the same result, since the tighter bound stays: --days 2024-03 with
    // --begin 2024-03-10 and --end 2024-05-01 leaves 10 to 31 March.
    narrow(options.query, r.within, r.withinEnd);
    narrow(options.query, r.begin, r.end);
    if (!options.chart.isEmpty()) {
        // Plain --days has no `within` and covers every month, so it cannot be drawn.
        const bool oneMonth = options.query.kind == report::Kind::Days && r.within;
        if (options.period || !(options.query.kind == report::Kind::Months || oneMonth))
            return usageError(QStringLiteral("--chart draws --months or --days YYYY-MM."));
    }
    return std::nullopt;
}

} // namespace

std::variant<Options, int> parseOptions(const QStringList& args) {
    Reading r(args);
    while (r.next()) {
        const auto option =
            std::find_if(Taken.cbegin(), Taken.cend(), [&](const Option& o) { return r.arg == QLatin1String(o.name); });
        if (option != Taken.cend()) {
            if (const Refusal refused = option->take(r))
                return *refused;
        } else if (r.arg.startsWith(QLatin1Char('-'))) {
            // Shown as it was typed, with its "=value", while the lookup used the bare name.
            return usageError(QStringLiteral("Unknown option '%1'.").arg(r.given()));
        } else {
            // Reached by a word that no option before it took as its value.
            return usageError(QStringLiteral("Unexpected argument '%1'.").arg(r.arg));
        }
    }
    // Before the joint check, so "--help --days --months" still gives the help.
    if (r.options.help)
        return r.options;
    if (const Refusal refused = checkTogether(r))
        return *refused;
    return r.options;
}

} // namespace reportcmd
