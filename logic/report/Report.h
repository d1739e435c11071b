// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The history's records for people and for scripts: months, days or connections, with the totals
// of the history window's tree, computed from the lines alone. The formats are ReportFormat.h.

#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryLines.h"
#include "logic/usage/Volume.h"
#include "platform/DateTime.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace report {

enum class Kind { Months, Days, Connections };

// What crossed the link during a connection, in bytes: the one count of bytes of the usage file,
// the allowance, the reports and the bus.
using Volume = usage::Volume;

// The volume recorded beside the history for the connection of a line (by its index, from 0).
using VolumeLookup = std::function<std::optional<Volume>(qsizetype line)>;

// What a connection cost under its plan: minor units of the currency (cents), and how many
// digits of them the main unit has.
struct Cost {
    qint64 minor = 0;
    QString currency; // empty where the plan names none
    int minorDigits = 2;
    friend bool operator==(const Cost&, const Cost&) = default;
};

using CostLookup = std::function<std::optional<Cost>(qsizetype line)>;

struct Query {
    Kind kind = Kind::Months;
    // The days (by the date a connection started) the report covers, both included; open when unset.
    std::optional<QDate> begin;
    std::optional<QDate> end;
    // What the connection of a line (by its index, from 0) cost, where a plan has prices; set, the
    // connections' forms get their cost columns.
    CostLookup costs = {};
};

// Costs added up by currency, for a row or a total: "12.40 EUR", or "12.40 EUR, 3.10 GBP" where plans of
// several currencies have prices.
struct CostSum {
    QList<Cost> sums; // one a currency, in the order first met
    void add(const std::optional<Cost>& cost);
    void add(const CostSum& other);
    bool isEmpty() const { return sums.isEmpty(); }
    QString text() const; // empty when nothing was priced
};

// A group's volume is the sum of its connections' that have one; none when none has.
struct MonthRow {
    QString text; // as the tree shows the month: "mmmm yy"
    int year = 0;
    int month = 0;
    qint64 seconds = 0;
    qsizetype days = 0;
    qsizetype connections = 0;
    std::optional<Volume> volume;
    CostSum cost; // where a plan has prices: its connections' costs
};

struct DayRow {
    QString text; // the date key, as the tree shows the day
    QDate date;
    qint64 seconds = 0;
    qsizetype connections = 0;
    std::optional<Volume> volume;
    CostSum cost; // where a plan has prices: its connections' costs
};

struct ConnectionRow {
    qsizetype line = 0; // from 1
    history::HistoryFields fields;
    // The start and end texts as local times; none where a text cannot be read (the tree reads
    // only the date key and the duration).
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    qint64 seconds = 0; // the duration field, as the tree counts it
    std::optional<Volume> volume;
    std::optional<Cost> cost; // none where no priced plan matches it
};

struct SkippedLine {
    qsizetype line = 0; // from 1
    QString text;
    QString reason; // quoting what could not be read
};

struct Report {
    Kind kind = Kind::Months;
    Query query;
    QList<MonthRow> months;           // Kind::Months
    QList<DayRow> days;               // Kind::Days
    QList<ConnectionRow> connections; // Kind::Connections
    qint64 seconds = 0;
    qsizetype connectionCount = 0;
    std::optional<Volume> volume;
    CostSum cost;             // of the months' and days' rows, where a plan has prices
    bool volumesRead = false; // whether a volume lookup was given at all
    bool costsRead = false;   // whether any plan has a price: the cost columns show
    QList<SkippedLine> skipped;
};

// Groups the lines as the history window's tree does (HistoryGrouping): a day or month that comes
// back after another one gets a row of its own, and its seconds are the tree's. A line the tree
// cannot read is skipped and listed; the lines after it still count.
Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes = {});

// A connections report whose rows go to `sink` as they are made, in order, rather than into the
// report, which keeps its totals and skipped lines: years of connections fit in no list.
using ConnectionSink = std::function<void(const ConnectionRow& row)>;
Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes, const ConnectionSink& sink);
// The same for a days report: each day's row goes to `sink` once it is whole.
using DaySink = std::function<void(const DayRow& row)>;
Report buildReport(const history::HistoryLineList& lines, const Query& query, const platform::FormatSettings& settings,
                   int currentYear, const VolumeLookup& volumes, const DaySink& sink);

// A start or end text of a history line as the moments it can stand for, earliest first: two in the
// hour that repeats when summer time ends; in the hour skipped when it starts, the time read with
// the offset before the change. None where the text cannot be read.
QList<QDateTime> readLocalMoments(const QString& text, const platform::FormatSettings& settings, int currentYear);

// The start and end of a line: where a text stands for two moments, the one that makes the end the
// start plus the duration (within a minute), else the first.
struct LineMoments {
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};
LineMoments resolveLineMoments(const QList<QDateTime>& starts, const QList<QDateTime>& ends, qint64 seconds);

} // namespace report
