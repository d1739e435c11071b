// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/ReportFormat.h"

#include "logic/allowance/Prices.h"
#include "logic/report/ReportNames.h"
#include "logic/report/ReportOutput.h"

#include <string_view>

namespace report {

namespace {

// What the history's names may not hold either: controls, format characters and the Unicode
// line breaks, dropped by code point.
QString withoutControls(const QString& text) {
    QList<uint> codePoints = text.toUcs4();
    codePoints.removeIf([](uint c) {
        const QChar::Category category = QChar::category(char32_t(c));
        return category == QChar::Other_Control || category == QChar::Other_Format || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), codePoints.size());
}

// A text a spreadsheet would take for a formula gets a leading apostrophe, inside the quotes, and
// the spreadsheet shows the text. A tab or CR, which start formulas too, went with the controls.
void field(QByteArray& out, const QString& text) {
    const QByteArray bytes = withoutControls(text).toUtf8();
    const bool formula = !bytes.isEmpty() && std::string_view("=+-@").find(bytes.front()) != std::string_view::npos;
    if (!formula && !bytes.contains('"') && !bytes.contains(',') && !bytes.contains('\r') && !bytes.contains('\n')) {
        out += bytes;
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void number(QByteArray& out, qint64 value) {
    out += QByteArray::number(value);
}

void number(QByteArray& out, std::uint64_t value) {
    out += QByteArray::number(quint64(value));
}

void optionalNumber(QByteArray& out, const std::optional<Volume>& volume, std::uint64_t Volume::*part) {
    if (volume)
        number(out, (*volume).*part);
}

// One column of a table: its header and what it writes of a row.
template <typename Row> struct Column {
    const char* name;
    void (*write)(QByteArray& out, const Row& row);
};

template <typename Row>
constexpr Column<Row> received{
    "received_bytes", [](QByteArray& out, const Row& row) { optionalNumber(out, row.volume, &Volume::received); }};
template <typename Row>
constexpr Column<Row> sent{"sent_bytes",
                           [](QByteArray& out, const Row& row) { optionalNumber(out, row.volume, &Volume::sent); }};

const Column<MonthRow> MonthColumns[] = {
    {"month",
     [](QByteArray& out, const MonthRow& row) {
         out += QDate(row.year, row.month, 1).toString(QStringLiteral("yyyy-MM")).toLatin1();
     }},
    {"seconds", [](QByteArray& out, const MonthRow& row) { number(out, row.seconds); }},
    {"days", [](QByteArray& out, const MonthRow& row) { number(out, qint64(row.days)); }},
    {"connections", [](QByteArray& out, const MonthRow& row) { number(out, qint64(row.connections)); }},
    received<MonthRow>,
    sent<MonthRow>,
};

const Column<DayRow> DayColumns[] = {
    {"date", [](QByteArray& out, const DayRow& row) { out += row.date.toString(Qt::ISODate).toLatin1(); }},
    {"seconds", [](QByteArray& out, const DayRow& row) { number(out, row.seconds); }},
    {"connections", [](QByteArray& out, const DayRow& row) { number(out, qint64(row.connections)); }},
    received<DayRow>,
    sent<DayRow>,
};

// A row's costs: one amount and its currency; where plans of several currencies priced the row,
// each cell lists them in the same order, separated by ";".
template <typename Row>
constexpr Column<Row> costColumn{"cost", [](QByteArray& out, const Row& row) {
                                     for (qsizetype i = 0; i < row.cost.sums.size(); ++i) {
                                         if (i > 0)
                                             out += ';';
                                         const Cost& cost = row.cost.sums[i];
                                         out += allowance::moneyText(cost.minor, cost.minorDigits).toLatin1();
                                     }
                                 }};
template <typename Row>
constexpr Column<Row> currencyColumn{"currency", [](QByteArray& out, const Row& row) {
                                         QStringList currencies;
                                         for (const Cost& cost : row.cost.sums)
                                             currencies << cost.currency;
                                         if (!currencies.isEmpty())
                                             field(out, currencies.join(QLatin1Char(';')));
                                     }};

const Column<MonthRow> PricedMonthColumns[] = {
    MonthColumns[0], MonthColumns[1], MonthColumns[2],      MonthColumns[3],
    MonthColumns[4], MonthColumns[5], costColumn<MonthRow>, currencyColumn<MonthRow>,
};

const Column<DayRow> PricedDayColumns[] = {
    DayColumns[0], DayColumns[1],      DayColumns[2],          DayColumns[3],
    DayColumns[4], costColumn<DayRow>, currencyColumn<DayRow>,
};

const Column<ConnectionRow> ConnectionColumns[] = {
    {"start",
     [](QByteArray& out, const ConnectionRow& row) {
         if (row.start)
             out += isoTime(*row.start);
     }},
    {"end",
     [](QByteArray& out, const ConnectionRow& row) {
         if (row.end)
             out += isoTime(*row.end);
     }},
    {"seconds", [](QByteArray& out, const ConnectionRow& row) { number(out, row.seconds); }},
    {"name", [](QByteArray& out, const ConnectionRow& row) { field(out, row.fields.connection); }},
    received<ConnectionRow>,
    sent<ConnectionRow>,
};

// The same with what each connection cost, where a plan has prices: the amount as a decimal in
// the plan's currency, and the currency; both empty where no priced plan matches.
const Column<ConnectionRow> PricedConnectionColumns[] = {
    ConnectionColumns[0],
    ConnectionColumns[1],
    ConnectionColumns[2],
    ConnectionColumns[3],
    ConnectionColumns[4],
    ConnectionColumns[5],
    {"cost",
     [](QByteArray& out, const ConnectionRow& row) {
         if (row.cost)
             out += allowance::moneyText(row.cost->minor, row.cost->minorDigits).toLatin1();
     }},
    {"currency",
     [](QByteArray& out, const ConnectionRow& row) {
         if (row.cost)
             field(out, row.cost->currency);
     }},
};

const Column<NameRow> NameColumns[] = {
    {"name", [](QByteArray& out, const NameRow& row) { field(out, row.name); }},
    {"seconds", [](QByteArray& out, const NameRow& row) { number(out, row.seconds); }},
    {"connections", [](QByteArray& out, const NameRow& row) { number(out, qint64(row.connections)); }},
    received<NameRow>,
    sent<NameRow>,
};

// The same with what the name's connections cost, as the connections' columns have it.
const Column<NameRow> PricedNameColumns[] = {
    NameColumns[0],
    NameColumns[1],
    NameColumns[2],
    NameColumns[3],
    NameColumns[4],
    {"cost",
     [](QByteArray& out, const NameRow& row) {
         if (row.cost)
             out += allowance::moneyText(row.cost->minor, row.cost->minorDigits).toLatin1();
     }},
    {"currency",
     [](QByteArray& out, const NameRow& row) {
         if (row.cost)
             field(out, row.cost->currency);
     }},
};

// The header line of a table.
template <typename Row, std::size_t N> void header(QByteArray& out, const Column<Row> (&columns)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            out += ',';
        out += columns[i].name;
    }
    out += "\r\n";
}

// One line of a row, each cell written by its column.
template <typename Row, std::size_t N> void line(QByteArray& out, const Column<Row> (&columns)[N], const Row& row) {
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            out += ',';
        columns[i].write(out, row);
    }
    out += "\r\n";
}

// The header line, then one line a row.
template <typename Row, std::size_t N>
void table(QByteArray& out, const Column<Row> (&columns)[N], const QList<Row>& rows) {
    header(out, columns);
    for (const Row& row : rows)
        line(out, columns, row);
}

// A table whose rows come from `rows` as they are made, written out in pieces.
template <typename Row, std::size_t N, typename Rows>
Report stream(const Column<Row> (&columns)[N], const Rows& rows, const Output& write) {
    QByteArray out;
    header(out, columns);
    const Report report = rows([&](const Row& row) {
        line(out, columns, row);
        passOn(out, write);
    });
    passOn(out, write, true);
    return report;
}

} // namespace

QByteArray formatCsv(const Report& report) {
    QByteArray out;
    switch (report.kind) {
    case Kind::Months:
        if (report.costsRead)
            table(out, PricedMonthColumns, report.months);
        else
            table(out, MonthColumns, report.months);
        break;
    case Kind::Days:
        out.reserve(report.days.size() * 40 + 64);
        if (report.costsRead)
            table(out, PricedDayColumns, report.days);
        else
            table(out, DayColumns, report.days);
        break;
    case Kind::Connections:
        if (report.costsRead)
            table(out, PricedConnectionColumns, report.connections);
        else
            table(out, ConnectionColumns, report.connections);
        break;
    }
    return out;
}

QByteArray formatNamesCsv(const NamesReport& report) {
    QByteArray out;
    if (report.totals.costsRead)
        table(out, PricedNameColumns, report.names);
    else
        table(out, NameColumns, report.names);
    return out;
}

Report writeConnectionsCsv(const ConnectionRows& rows, const Output& write, bool costs) {
    return costs ? stream(PricedConnectionColumns, rows, write) : stream(ConnectionColumns, rows, write);
}

Report writeDaysCsv(const DayRows& rows, const Output& write, bool costs) {
    return costs ? stream(PricedDayColumns, rows, write) : stream(DayColumns, rows, write);
}

} // namespace report
