// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The totals of each connection name (`konnarit report --by name`): its time, its bytes, its cost
// and its connections, over the report's days; one row a name, in the order of the names.

#include "logic/report/Report.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace report {

struct NameRow {
    QString name;
    qint64 seconds = 0;
    qsizetype connections = 0;
    std::optional<Volume> volume; // the sum of its connections' that have one
    // The sum of its connections' costs, where a priced plan matches it; a connection the plan
    // cannot price (no bytes recorded under a data price) adds nothing.
    std::optional<Cost> cost;
};

struct NamesReport {
    Report totals; // a connections report's totals and skipped lines, no rows
    QList<NameRow> names;
};

// The connections of `query` (its kind is taken as connections) summed by their names; the names in
// their alphabetical order, case aside, as people look them up.
NamesReport buildNames(const history::HistoryLineList& lines, Query query, const platform::FormatSettings& settings,
                       int currentYear, const VolumeLookup& volumes = {});

// A header, a row a name and a total row, in columns; the volumes where any was recorded and the
// cost where a plan has prices.
QByteArray formatNamesText(const NamesReport& report, const platform::FormatSettings& settings);
// name,seconds,connections,received_bytes,sent_bytes and, where a plan has prices, cost,currency.
QByteArray formatNamesCsv(const NamesReport& report);
// The document of data/report.schema.json with "kind": "names" and its "names" rows.
QByteArray formatNamesJson(const NamesReport& report, const QString& file, const QString& usageFile);

} // namespace report
