// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/ReportNames.h"

#include <QHash>

#include <algorithm>

namespace report {

// Sums up connections by name: buildReport runs once over the lines, and its sink adds each
// connection to the row of its name. The rows are then sorted, and what buildReport returned
// becomes the totals.
NamesReport buildNames(const history::HistoryLineList& lines, Query query, const platform::FormatSettings& settings,
                       int currentYear, const VolumeLookup& volumes) {
    query.kind = Kind::Connections;
    NamesReport names;
    // Holds indexes rather than pointers, as appending to the list may move its rows.
    QHash<QString, qsizetype> rowOf;
    names.totals = buildReport(lines, query, settings, currentYear, volumes, [&](const ConnectionRow& connection) {
        const QString& name = connection.fields.connection;
        auto place = rowOf.constFind(name);
        if (place == rowOf.cend()) {
            place = rowOf.insert(name, names.names.size());
            NameRow row;
            row.name = name;
            names.names.append(row);
        }
        NameRow& row = names.names[*place];
        row.seconds += connection.seconds;
        ++row.connections;
        // The row's volume stays unset until a connection has one, so "not recorded" doesn't turn
        // into 0.
        if (connection.volume) {
            if (!row.volume)
                row.volume = Volume{};
            *row.volume += *connection.volume;
        }
        if (connection.cost) {
            if (!row.cost)
                row.cost = Cost{0, connection.cost->currency, connection.cost->minorDigits};
            row.cost->minor += connection.cost->minor;
        }
    });
    std::sort(names.names.begin(), names.names.end(), [](const NameRow& a, const NameRow& b) {
        // Names differing only in case are equal here; the exact comparison then puts "Home"
        // before "home".
        const int caseAside = a.name.compare(b.name, Qt::CaseInsensitive);
        return caseAside != 0 ? caseAside < 0 : a.name < b.name;
    });
    return names;
}

} // namespace report
