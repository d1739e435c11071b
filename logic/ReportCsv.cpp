// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/ReportFormat.h"

#include "logic/ReportOutput.h"

#include <string_view>

namespace report {

namespace {

// What the history's names may not hold either: controls, format characters and the Unicode
// line breaks, dropped by code point.
QString withoutControls(const QString& text) {
    // Goes by code points so that a format character beyond the first 65536, two units in UTF-16,
    // is judged as one character.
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
    // Quoting is decided on the cleaned UTF-8. The characters looked for are ASCII, which never
    // occurs inside a multi-byte sequence, so testing single bytes is enough.
    const QByteArray bytes = withoutControls(text).toUtf8();
    // The test for empty comes first because front() needs a byte. An empty text is no formula and
    // leaves its column empty.
    const bool formula = !bytes.isEmpty() && std::string_view("=+-@").find(bytes.front()) != std::string_view::npos;
    if (!formula && !bytes.contains('"') && !bytes.contains(',') && !bytes.contains('\r') && !bytes.contains('\n')) {
        out += bytes;
        return;
    }
    out += '"';
    if (formula)
        out += '\'';
    // Quotes are doubled: a"b comes out as "a""b", and =1+2 as "'=1+2".
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// Numbers bypass field(), so a minus sign never earns an apostrophe and the value stays a number.
void number(QByteArray& out, qint64 value) {
    out += QByteArray::number(value);
}

// Brings its own leading comma, so callers add none before it. Without a volume both commas are
// still written and the row keeps the header's number of columns.
void volume(QByteArray& out, const std::optional<Volume>& volume) {
    out += ',';
    if (volume)
        number(out, volume->received);
    out += ',';
    if (volume)
        number(out, volume->sent);
}

// The column order must match dayRow(), which writes the rows under it for formatCsv() and
// writeDaysCsv() alike.
const char DaysHeader[] = "date,seconds,connections,received_bytes,sent_bytes\r\n";

void dayRow(QByteArray& out, const DayRow& row) {
    out += row.date.toString(Qt::ISODate).toLatin1();
    out += ',';
    number(out, row.seconds);
    out += ',';
    number(out, row.connections);
    volume(out, row.volume);
    out += "\r\n";
}

const char ConnectionsHeader[] = "start,end,seconds,name,received_bytes,sent_bytes\r\n";

// Commas stand outside the conditions, so a missing time leaves an empty column. With neither
// time, 0 seconds, the name a and no volume the row is ,,0,a,, with all six columns.
void connectionRow(QByteArray& out, const ConnectionRow& row) {
    if (row.start)
        out += isoTime(*row.start);
    out += ',';
    if (row.end)
        out += isoTime(*row.end);
    out += ',';
    number(out, row.seconds);
    out += ',';
    field(out, row.fields.connection);
    volume(out, row.volume);
    out += "\r\n";
}

} // namespace

QByteArray formatCsv(const Report& report) {
    QByteArray out;
    switch (report.kind) {
    case Kind::Months:
        out += "month,seconds,days,connections,received_bytes,sent_bytes\r\n";
        for (const MonthRow& row : report.months) {
            // The first of the month only completes the date; the format drops it, so 2024 and 3
            // give 2024-03.
            out += QDate(row.year, row.month, 1).toString(QStringLiteral("yyyy-MM")).toLatin1();
            out += ',';
            number(out, row.seconds);
            out += ',';
            number(out, row.days);
            out += ',';
            number(out, row.connections);
            volume(out, row.volume);
            out += "\r\n";
        }
        break;
    case Kind::Days:
        // A guess at 40 bytes a row, and 64 for the header, to save regrowing; longer rows still
        // fit.
        out.reserve(report.days.size() * 40 + 64);
        out += DaysHeader;
        for (const DayRow& row : report.days)
            dayRow(out, row);
        break;
    case Kind::Connections:
        out += ConnectionsHeader;
        for (const ConnectionRow& row : report.connections)
            connectionRow(out, row);
        break;
    }
    return out;
}

Report writeConnectionsCsv(const ConnectionRows& rows, const Output& write) {
    QByteArray out(ConnectionsHeader);
    const Report report = rows([&](const ConnectionRow& row) {
        connectionRow(out, row);
        passOn(out, write);
    });
    // The last call, marked true, also runs when no row came, so the header is handed on even
    // then.
    passOn(out, write, true);
    return report;
}

Report writeDaysCsv(const DayRows& rows, const Output& write) {
    QByteArray out(DaysHeader);
    const Report report = rows([&](const DayRow& row) {
        dayRow(out, row);
        passOn(out, write);
    });
    passOn(out, write, true);
    return report;
}

} // namespace report
