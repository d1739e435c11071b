// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/ReportFormat.h"

#include "logic/allowance/Prices.h"
#include "logic/history/HistoryTree.h"
#include "logic/report/ReportNames.h"
#include "logic/report/ReportOutput.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace report {

namespace {

// Columns two blanks apart, each as wide as its widest cell; numbers to the right.
class Table {
public:
    // Says on which side of the text the fill goes. The number of alignments given also fixes the
    // number of columns.
    enum Align { Left, Right };

    // The widths take their count from m_aligns, not from the moved parameter, so m_aligns must
    // stay declared before m_widths.
    explicit Table(QList<Align> aligns) : m_aligns(std::move(aligns)), m_widths(m_aligns.size(), 0) {}

    // Widens the columns to the cells; the row is not kept.
    void measure(QStringList& cells) {
        // A row may have fewer cells than there are columns but not more, since the cell index is
        // used directly on the widths.
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // A hand-edited name must not move the terminal's cursor or change its colours.
            QString& cell = cells[c];
            // Changes the caller's own cells. One character replaces one character, so the length
            // measured below is the length printed.
            for (QChar& ch : cell) {
                if (ch.category() == QChar::Other_Control)
                    ch = QChar::ReplacementCharacter;
            }
            m_widths[c] = std::max(m_widths[c], cell.size());
        }
    }

    // Takes a copy, so measuring cleans the stored row and not the caller's list.
    void add(QStringList cells) {
        measure(cells);
        m_rows.append(std::move(cells));
    }

    // Together with widen(), this carries widths from a table that only measured to the one that
    // prints. Widening never narrows a column.
    qsizetype width(qsizetype column) const { return m_widths.at(column); }
    void widen(qsizetype column, qsizetype width) { m_widths[column] = std::max(m_widths[column], width); }

    // One row in the columns as wide as they are so far, with its line end.
    QByteArray line(QStringList cells) const {
        QString line;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            QString& cell = cells[c];
            // Cleans again because rows written in a second pass are built anew and never went
            // through measure() themselves.
            for (QChar& ch : cell) {
                if (ch.category() == QChar::Other_Control)
                    ch = QChar::ReplacementCharacter;
            }
            if (c > 0)
                line += QLatin1String("  ");
            // With a width of 11, "42" gets 9 blanks, before it in a right column and after it in
            // a left one. A cell wider than its column gives a negative count, which makes an
            // empty string, so the rest of that row shifts right.
            const qsizetype pad = m_widths[c] - cell.size();
            if (m_aligns[c] == Right)
                line += QString(pad, QLatin1Char(' '));
            line += cell;
            if (m_aligns[c] == Left)
                line += QString(pad, QLatin1Char(' '));
        }
        // Drops the fill of a left-aligned last column and the blanks that empty cells leave at
        // the end.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        QByteArray out = line.toUtf8();
        out += '\n';
        return out;
    }

    // Rows are laid out only here, because a later row can still widen a column that earlier rows
    // use.
    QByteArray text() const {
        QByteArray out;
        for (const QStringList& cells : m_rows)
            out += line(cells);
        return out;
    }

private:
    QList<Align> m_aligns;
    QList<qsizetype> m_widths;
    QList<QStringList> m_rows;
};

QString count(qsizetype n) {
    return QString::number(n);
}

// Adds two cells even when there is no volume; with fewer, the cost and name after them would
// slide into the wrong columns.
void addVolume(QStringList& cells, const std::optional<Volume>& volume) {
    cells << (volume ? sizeText(volume->received) : QString()) << (volume ? sizeText(volume->sent) : QString());
}

// The optional columns of a table: the volumes where any was recorded, the cost where a plan has
// prices.
struct Columns {
    bool volumes = false;
    bool costs = false;
};

// The days' columns: day, time, connections, then the optional ones.
Table daysTable(Columns columns) {
    // This order is shared by the header, the day cells, the total and the column indexes in
    // writeDaysText; a change to one needs the same change in the others.
    QList<Table::Align> aligns{Table::Left, Table::Right, Table::Right};
    if (columns.volumes)
        aligns << Table::Right << Table::Right;
    if (columns.costs)
        aligns << Table::Right;
    return Table(aligns);
}

QStringList daysHeader(Columns columns) {
    QStringList header{QStringLiteral("Day"), QStringLiteral("Time"), QStringLiteral("Connections")};
    if (columns.volumes)
        header << QStringLiteral("Received") << QStringLiteral("Sent");
    if (columns.costs)
        header << QStringLiteral("Cost");
    return header;
}

QStringList dayCells(const DayRow& row, Columns columns, const platform::FormatSettings& settings) {
    QStringList cells{row.text, history::dayTotalText(row.seconds, settings), count(row.connections)};
    if (columns.volumes)
        addVolume(cells, row.volume);
    if (columns.costs)
        cells << row.cost.text();
    return cells;
}

// The cost here is the report's own sum, so unlike the connections' total it needs no sum from the
// caller.
QStringList daysTotal(const Report& report, Columns columns) {
    QStringList cells{QStringLiteral("Total"), history::monthTotalText(report.seconds), count(report.connectionCount)};
    if (columns.volumes)
        addVolume(cells, report.volume);
    if (columns.costs)
        cells << report.cost.text();
    return cells;
}

// No cost gives an empty cell, which keeps it apart from a cost of zero.
QString costText(const std::optional<Cost>& cost) {
    if (!cost)
        return {};
    const QString amount = allowance::moneyText(cost->minor, cost->minorDigits);
    return cost->currency.isEmpty() ? amount : amount + QLatin1Char(' ') + cost->currency;
}

} // namespace

// Keeps one sum for each pair of currency and minor digits. Minor amounts can only be added within
// such a pair: 150 is 1.50 with two digits but 0.150 with three. An absent cost changes nothing.
void CostSum::add(const std::optional<Cost>& cost) {
    if (!cost)
        return;
    for (Cost& sum : sums) {
        if (sum.currency == cost->currency && sum.minorDigits == cost->minorDigits) {
            sum.minor += cost->minor;
            return;
        }
    }
    // The first cost of its pair starts a new sum, so the sums stand in the order in which their
    // currencies first came up.
    sums.append(*cost);
}

// Each sum goes through the single add, so equal currencies merge and new ones are appended.
void CostSum::add(const CostSum& other) {
    for (const Cost& cost : other.sums)
        add(std::optional<Cost>(cost));
}

// Sums in different currencies are listed side by side, never converted; with no sums the text is
// empty.
QString CostSum::text() const {
    QStringList parts;
    for (const Cost& sum : sums)
        parts << costText(sum);
    return parts.join(QStringLiteral(", "));
}

namespace {

// The connections' columns: start, end, time, the volumes where any was recorded, the cost where a
// plan has prices, the name.
struct ConnectionColumns {
    bool volumes = false;
    bool costs = false;
};

// The name comes last, so a long one pushes no other column aside. With both options there are
// seven columns, and the header, the cells, the total and the indexes in writeConnectionsText
// follow the same order.
Table connectionsTable(ConnectionColumns columns) {
    const QList<Table::Align> volumeAligns =
        columns.volumes ? QList<Table::Align>{Table::Right, Table::Right} : QList<Table::Align>{};
    const QList<Table::Align> costAligns = columns.costs ? QList<Table::Align>{Table::Right} : QList<Table::Align>{};
    return Table(QList<Table::Align>{Table::Left, Table::Left, Table::Right} + volumeAligns + costAligns +
                 QList<Table::Align>{Table::Left});
}

QStringList connectionsHeader(ConnectionColumns columns) {
    QStringList header{QStringLiteral("Start"), QStringLiteral("End"), QStringLiteral("Time")};
    if (columns.volumes)
        header << QStringLiteral("Received") << QStringLiteral("Sent");
    if (columns.costs)
        header << QStringLiteral("Cost");
    header << QStringLiteral("Name");
    return header;
}

QStringList connectionCells(const ConnectionRow& row, ConnectionColumns columns) {
    QStringList cells{row.fields.start, row.fields.end, row.fields.duration};
    if (columns.volumes)
        addVolume(cells, row.volume);
    if (columns.costs)
        cells << costText(row.cost);
    cells << row.fields.connection;
    return cells;
}

// The cost is the caller's sum over the rows it formatted. The empty second cell holds the place
// of the end time, and the count of connections goes into the name column.
QStringList connectionsTotal(const Report& report, ConnectionColumns columns, const CostSum& cost) {
    QStringList cells{QStringLiteral("Total"), QString(), history::monthTotalText(report.seconds)};
    if (columns.volumes)
        addVolume(cells, report.volume);
    if (columns.costs)
        cells << cost.text();
    cells << (report.connectionCount == 1 ? QStringLiteral("1 connection")
                                          : QStringLiteral("%1 connections").arg(report.connectionCount));
    return cells;
}

} // namespace

// Builds the whole table in memory, header and total included, before any text is made. Volume
// columns depend on the report having a volume and the cost column on costsRead, so a row without
// a value of its own gets empty cells.
QByteArray formatText(const Report& report, const platform::FormatSettings& settings) {
    const bool volumes = report.volume.has_value();
    const QStringList volumeHeader{QStringLiteral("Received"), QStringLiteral("Sent")};
    const QList<Table::Align> volumeAligns =
        volumes ? QList<Table::Align>{Table::Right, Table::Right} : QList<Table::Align>{};
    const QString total = QStringLiteral("Total");
    const QString totalTime = history::monthTotalText(report.seconds);

    switch (report.kind) {
    case Kind::Months: {
        const bool costs = report.costsRead;
        Table table(QList<Table::Align>{Table::Left, Table::Right, Table::Right, Table::Right} + volumeAligns +
                    (costs ? QList<Table::Align>{Table::Right} : QList<Table::Align>{}));
        QStringList header{QStringLiteral("Month"), QStringLiteral("Time"), QStringLiteral("Days"),
                           QStringLiteral("Connections")};
        if (volumes)
            header += volumeHeader;
        if (costs)
            header << QStringLiteral("Cost");
        table.add(header);
        // The days are added up from the rows, while the other totals come from the report.
        qsizetype days = 0;
        // Months count from 1 and the list of names from 0, so month 9 takes entry 8; value()
        // gives an empty name for an index outside the list.
        for (const MonthRow& row : report.months) {
            // The year in full: the tree's "September 26" would read as a date here.
            const QString month =
                settings.longMonthNames.value(row.month - 1) + QLatin1Char(' ') + QString::number(row.year);
            QStringList cells{month, history::monthTotalText(row.seconds), count(row.days), count(row.connections)};
            if (volumes)
                addVolume(cells, row.volume);
            if (costs)
                cells << row.cost.text();
            table.add(cells);
            days += row.days;
        }
        QStringList cells{total, totalTime, count(days), count(report.connectionCount)};
        if (volumes)
            addVolume(cells, report.volume);
        if (costs)
            cells << report.cost.text();
        table.add(cells);
        return table.text();
    }
    case Kind::Days: {
        const Columns columns{volumes, report.costsRead};
        Table table = daysTable(columns);
        table.add(daysHeader(columns));
        for (const DayRow& row : report.days)
            table.add(dayCells(row, columns, settings));
        table.add(daysTotal(report, columns));
        return table.text();
    }
    // Leaves the switch for the connections table below.
    case Kind::Connections:
        break;
    }
    const ConnectionColumns columns{volumes, report.costsRead};
    Table table = connectionsTable(columns);
    table.add(connectionsHeader(columns));
    CostSum cost;
    for (const ConnectionRow& row : report.connections) {
        table.add(connectionCells(row, columns));
        cost.add(row.cost);
    }
    table.add(connectionsTotal(report, columns, cost));
    return table.text();
}

QByteArray formatNamesText(const NamesReport& report, const platform::FormatSettings&) {
    const bool volumes = report.totals.volume.has_value();
    const bool costs = report.totals.costsRead;
    // Alignments and header grow under the same conditions, which the cells and the total below
    // repeat, so each row has as many cells as the table has columns.
    QList<Table::Align> aligns{Table::Left, Table::Right, Table::Right};
    QStringList header{QStringLiteral("Name"), QStringLiteral("Time"), QStringLiteral("Connections")};
    if (volumes) {
        aligns << Table::Right << Table::Right;
        header << QStringLiteral("Received") << QStringLiteral("Sent");
    }
    if (costs) {
        aligns << Table::Right;
        header << QStringLiteral("Cost");
    }
    Table table(aligns);
    table.add(header);
    // The total cost is summed from the names' costs; a name without one adds nothing.
    CostSum cost;
    for (const NameRow& row : report.names) {
        QStringList cells{row.name, history::monthTotalText(row.seconds), count(row.connections)};
        if (volumes)
            addVolume(cells, row.volume);
        if (costs)
            cells << costText(row.cost);
        table.add(cells);
        cost.add(row.cost);
    }
    QStringList total{QStringLiteral("Total"), history::monthTotalText(report.totals.seconds),
                      count(report.totals.connectionCount)};
    if (volumes)
        addVolume(total, report.totals.volume);
    if (costs)
        total << cost.text();
    table.add(total);
    return table.text();
}

// Runs `rows` twice, first to measure and then to write, so both runs must give the same rows or
// the columns may not line up. Only the output waiting to be written is held, not the rows. The
// returned report is that of the first run.
Report writeConnectionsText(const ConnectionRows& rows, const platform::FormatSettings&, const Output& write) {
    // First the widths, with no row kept: whether there are volume columns at all is known only
    // at the end.
    // The cost column, where a plan has prices, sums its costs on the way.
    const ConnectionColumns every{true, true};
    // Measures with all columns present, because the report that tells which to show is returned
    // only after the last row.
    Table measured = connectionsTable(every);
    CostSum cost;
    const Report report = rows([&measured, &cost, every](const ConnectionRow& row) {
        QStringList cells = connectionCells(row, every);
        measured.measure(cells);
        cost.add(row.cost);
    });
    const ConnectionColumns shown{report.volume.has_value(), report.costsRead};
    Table table = connectionsTable(shown);
    // The measured table's columns: start, end, time, received, sent, cost, name.
    QList<qsizetype> columns{0, 1, 2};
    // Lists which measured column stands behind each shown one. With costs but no volumes the list
    // is 0, 1, 2, 5, 6, so shown column 3 takes the width measured for column 5.
    if (shown.volumes)
        columns << 3 << 4;
    if (shown.costs)
        columns << 5;
    columns << 6;
    for (qsizetype c = 0; c < columns.size(); ++c)
        table.widen(c, measured.width(columns.at(c)));
    QStringList header = connectionsHeader(shown);
    QStringList total = connectionsTotal(report, shown, cost);
    // The header and the total can be wider than any row, so both must be measured before the
    // first line is laid out; lines already written cannot be widened.
    table.measure(header);
    table.measure(total);

    QByteArray out = table.line(header);
    // The second run's own report is dropped. Text goes out whenever a full piece has gathered, so
    // the buffer stays near that size.
    rows([&](const ConnectionRow& row) {
        out += table.line(connectionCells(row, shown));
        passOn(out, write);
    });
    out += table.line(total);
    // Forces out the remainder, which is usually smaller than a piece and would otherwise be lost.
    passOn(out, write, true);
    return report;
}

// Works in two runs like writeConnectionsText, and `rows` must again give the same rows each time.
// No costs are summed on the way, since the report brings its own.
Report writeDaysText(const DayRows& rows, const platform::FormatSettings& settings, const Output& write) {
    // First the widths, as for the connections.
    const Columns every{true, true};
    Table measured = daysTable(every);
    const Report report = rows([&](const DayRow& row) {
        QStringList cells = dayCells(row, every, settings);
        measured.measure(cells);
    });
    const Columns shown{report.volume.has_value(), report.costsRead};
    Table table = daysTable(shown);
    // The measured table's columns: day, time, connections, received, sent, cost.
    QList<qsizetype> columns{0, 1, 2};
    if (shown.volumes)
        columns << 3 << 4;
    // There is no name column here, so cost is the last: with costs but no volumes the list is 0,
    // 1, 2, 5.
    if (shown.costs)
        columns << 5;
    for (qsizetype c = 0; c < columns.size(); ++c)
        table.widen(c, measured.width(columns.at(c)));
    QStringList header = daysHeader(shown);
    QStringList total = daysTotal(report, shown);
    // Measured before the first line is written, as a large total is often wider than any single
    // day.
    table.measure(header);
    table.measure(total);

    QByteArray out = table.line(header);
    rows([&](const DayRow& row) {
        out += table.line(dayCells(row, shown, settings));
        passOn(out, write);
    });
    out += table.line(total);
    passOn(out, write, true);
    return report;
}

} // namespace report
