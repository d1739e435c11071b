// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/report/ReportFormat.h"

#include "logic/report/ReportNames.h"
#include "logic/report/ReportOutput.h"

#include <charconv>
#include <string>
#include <string_view>

namespace report {

namespace {

// Written by hand rather than through a document object: a history of years gives a report of
// hundreds of thousands of days, printed at once.
class JsonWriter {
public:
    // All output gathers here as UTF-8. The methods append one token or value each and place no
    // commas or brackets between them, so the functions that write to `out` themselves keep the
    // document well formed.
    std::string out;

    void raw(std::string_view text) { out += text; }
    // Writes a quoted JSON string. Only the quote, the backslash and bytes below 0x20 are escaped;
    // every other byte, those of multi-byte UTF-8 characters included, goes out as it is.
    void string(const QString& text) {
        out += '"';
        const QByteArray bytes = text.toUtf8();
        for (const char c : bytes) {
            // Where char is signed, a UTF-8 byte such as 0xC3 is negative: it would pass for a
            // control below 0x20 and index `hex` out of its range.
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                static const char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
        out += '"';
    }
    // For texts where empty means there is none; a null QString counts as empty too.
    void stringOrNull(const QString& text) {
        if (text.isEmpty())
            out += "null";
        else
            string(text);
    }
    // The name is not escaped, so it must hold no quote, backslash or control; the callers pass
    // literals from the code.
    void key(std::string_view name) {
        out += '"';
        out += name;
        out += "\":";
    }
    template <typename Integer> void number(Integer value) {
        // 24 characters hold any 64-bit integer, the longest being -9223372036854775808 with 20,
        // so the error code of to_chars is not looked at.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, size_t(end - digits));
    }
    // Writes exactly `width` digits, filled from the right and padded with zeros: 7 in width 2
    // gives "07". The value must not be negative, `width` may be 8 at most, and digits beyond it
    // are dropped.
    void digits(int value, int width) {
        char text[8];
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[i] = char('0' + value % 10);
        out.append(text, size_t(width));
    }
    // YYYY-MM-DD, or YYYY-MM without the day.
    void isoDate(int year, int month, int day = 0) {
        out += '"';
        digits(year, 4);
        out += '-';
        digits(month, 2);
        // Days count from 1, so 0 is free to mean that there is no day: 2026, 11 gives "2026-11",
        // and with day 3 "2026-11-03".
        if (day > 0) {
            out += '-';
            digits(day, 2);
        }
        out += '"';
    }
    void date(const std::optional<QDate>& date) {
        int year, month, day;
        if (date) {
            date->getDate(&year, &month, &day);
            isoDate(year, month, day);
        } else
            out += "null";
    }
    // The text of isoTime needs no escaping: it is made of digits, signs, colons and the T.
    void time(const std::optional<QDateTime>& time) {
        if (time) {
            out += '"';
            out += isoTime(*time).toStdString();
            out += '"';
        } else {
            out += "null";
        }
    }
};

// One member of a row's object: its key and what it writes of the row.
template <typename Row> struct Field {
    const char* key;
    // Writes the value alone, since object() has already put the key and adds the commas. It is a
    // plain function pointer, so the lambdas in the tables can't capture anything.
    void (*write)(JsonWriter& w, const Row& row);
};

// Works for each row type with an optional `volume`, the Report of the totals among them. The key
// is there even without a volume, and null keeps "not recorded" apart from 0 bytes.
template <typename Row>
constexpr Field<Row> received{"receivedBytes", [](JsonWriter& w, const Row& row) {
                                  if (row.volume)
                                      w.number(row.volume->received);
                                  else
                                      w.out += "null";
                              }};
template <typename Row>
constexpr Field<Row> sent{"sentBytes", [](JsonWriter& w, const Row& row) {
                              if (row.volume)
                                  w.number(row.volume->sent);
                              else
                                  w.out += "null";
                          }};

// A row's costs as a connection's are: minor units and the currency, null where nothing was priced;
// where plans of several currencies priced the row, both null and "costs" lists each.
template <typename Row>
constexpr Field<Row> costField{"cost", [](JsonWriter& w, const Row& row) {
                                   // Only a single sum can be given as one number; amounts in
                                   // different currencies can't be added up.
                                   if (row.cost.sums.size() == 1)
                                       w.number(row.cost.sums[0].minor);
                                   else
                                       w.out += "null";
                               }};
// May write two members, not one: with two sums the row ends in
// "currency":null,"costs":[{"cost":500,"currency":"EUR"},{"cost":300,"currency":"USD"}]. This
// works because object() has written the key "currency" before the call, and what follows the
// value here is a complete member with its own leading comma.
template <typename Row>
constexpr Field<Row> currencyField{"currency", [](JsonWriter& w, const Row& row) {
                                       if (row.cost.sums.size() == 1)
                                           w.stringOrNull(row.cost.sums[0].currency);
                                       else
                                           w.out += "null";
                                       // With no sum or just one, "cost" and "currency" have said
                                       // it all, and the row gets no "costs".
                                       if (row.cost.sums.size() < 2)
                                           return;
                                       w.out += ",\"costs\":[";
                                       for (qsizetype i = 0; i < row.cost.sums.size(); ++i) {
                                           w.out += i == 0 ? "{" : ",{";
                                           w.key("cost");
                                           w.number(row.cost.sums[i].minor);
                                           w.out += ',';
                                           w.key("currency");
                                           w.stringOrNull(row.cost.sums[i].currency);
                                           w.out += '}';
                                       }
                                       w.out += ']';
                                   }};

// The order here is the order of the keys in the output, and PricedMonthFields picks these entries
// by index: one put in the middle shifts what those indexes mean.
const Field<MonthRow> MonthFields[] = {
    {"month", [](JsonWriter& w, const MonthRow& row) { w.isoDate(row.year, row.month); }},
    {"seconds", [](JsonWriter& w, const MonthRow& row) { w.number(row.seconds); }},
    {"days", [](JsonWriter& w, const MonthRow& row) { w.number(row.days); }},
    {"connections", [](JsonWriter& w, const MonthRow& row) { w.number(row.connections); }},
    received<MonthRow>,
    sent<MonthRow>,
};

const Field<DayRow> DayFields[] = {
    {"date", [](JsonWriter& w, const DayRow& row) { w.date(row.date); }},
    {"seconds", [](JsonWriter& w, const DayRow& row) { w.number(row.seconds); }},
    {"connections", [](JsonWriter& w, const DayRow& row) { w.number(row.connections); }},
    received<DayRow>,
    sent<DayRow>,
};

// "line" is in the JSON only; the CSV columns of a connection have no counterpart.
const Field<ConnectionRow> ConnectionFields[] = {
    {"line", [](JsonWriter& w, const ConnectionRow& row) { w.number(row.line); }},
    {"start", [](JsonWriter& w, const ConnectionRow& row) { w.time(row.start); }},
    {"end", [](JsonWriter& w, const ConnectionRow& row) { w.time(row.end); }},
    {"seconds", [](JsonWriter& w, const ConnectionRow& row) { w.number(row.seconds); }},
    {"name", [](JsonWriter& w, const ConnectionRow& row) { w.string(row.fields.connection); }},
    received<ConnectionRow>,
    sent<ConnectionRow>,
};

// The same with what each connection cost, where a plan has prices: minor units and the currency,
// null where no priced plan matches.
const Field<ConnectionRow> PricedConnectionFields[] = {
    ConnectionFields[0],
    ConnectionFields[1],
    ConnectionFields[2],
    ConnectionFields[3],
    ConnectionFields[4],
    ConnectionFields[5],
    ConnectionFields[6],
    {"cost",
     [](JsonWriter& w, const ConnectionRow& row) {
         // A connection has one optional cost, not a list of sums as days and months do, so it
         // never needs "costs".
         if (row.cost)
             w.number(row.cost->minor);
         else
             w.out += "null";
     }},
    {"currency",
     [](JsonWriter& w, const ConnectionRow& row) { w.stringOrNull(row.cost ? row.cost->currency : QString()); }},
};

// A field added to MonthFields doesn't arrive here by itself: it needs its own entry, before the
// two cost fields if the order is to match.
const Field<MonthRow> PricedMonthFields[] = {
    MonthFields[0], MonthFields[1], MonthFields[2],      MonthFields[3],
    MonthFields[4], MonthFields[5], costField<MonthRow>, currencyField<MonthRow>,
};

const Field<DayRow> PricedDayFields[] = {
    DayFields[0], DayFields[1], DayFields[2], DayFields[3], DayFields[4], costField<DayRow>, currencyField<DayRow>,
};

const Field<NameRow> NameFields[] = {
    {"name", [](JsonWriter& w, const NameRow& row) { w.string(row.name); }},
    {"seconds", [](JsonWriter& w, const NameRow& row) { w.number(row.seconds); }},
    {"connections", [](JsonWriter& w, const NameRow& row) { w.number(row.connections); }},
    received<NameRow>,
    sent<NameRow>,
};

// The same with what the name's connections cost, as the connections' fields have it.
const Field<NameRow> PricedNameFields[] = {
    NameFields[0],
    NameFields[1],
    NameFields[2],
    NameFields[3],
    NameFields[4],
    {"cost",
     [](JsonWriter& w, const NameRow& row) {
         if (row.cost)
             w.number(row.cost->minor);
         else
             w.out += "null";
     }},
    {"currency", [](JsonWriter& w, const NameRow& row) { w.stringOrNull(row.cost ? row.cost->currency : QString()); }},
};

// The totals are written by object() as if the report were a row, so their volumes follow the
// rows' rule for null.
const Field<Report> TotalFields[] = {
    {"seconds", [](JsonWriter& w, const Report& report) { w.number(report.seconds); }},
    {"connections", [](JsonWriter& w, const Report& report) { w.number(report.connectionCount); }},
    received<Report>,
    sent<Report>,
};

const Field<SkippedLine> SkippedFields[] = {
    {"line", [](JsonWriter& w, const SkippedLine& line) { w.number(line.line); }},
    {"text", [](JsonWriter& w, const SkippedLine& line) { w.string(line.text); }},
    {"reason", [](JsonWriter& w, const SkippedLine& line) { w.string(line.reason); }},
};

// One row as an object of its fields, on one line.
template <typename Row, std::size_t N> void object(JsonWriter& w, const Field<Row> (&fields)[N], const Row& row) {
    w.out += '{';
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0)
            w.out += ',';
        w.key(fields[i].key);
        // Has to append some value, if only null: the key and its colon are already out, and
        // leaving the value empty, as the CSV does, would break the JSON.
        fields[i].write(w, row);
    }
    w.out += '}';
}

// The rows as an array, one object a line.
template <typename Row, std::size_t N>
void array(JsonWriter& w, const Field<Row> (&fields)[N], const QList<Row>& rows) {
    w.out += '[';
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // The comma goes before each row but the first, so none trails after the last. stream()
        // repeats these separators and the closing below; change both together to keep the two
        // ways of writing alike.
        w.out += i == 0 ? "\n    " : ",\n    ";
        object(w, fields, rows[i]);
    }
    w.out += rows.isEmpty() ? "]" : "\n  ]";
}

// The name serves twice in the document: as the value of "kind" and as the key of the rows' array.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Months:
        return "months";
    case Kind::Days:
        return "days";
    case Kind::Connections:
        break;
    }
    return "connections";
}

// Everything before the rows' array.
void head(JsonWriter& w, const char* kind, const Query& query, const QString& file, const QString& usageFile) {
    std::string& out = w.out;
    out += "{\n  ";
    w.key("version");
    w.number(JsonVersion);
    out += ",\n  ";
    w.key("kind");
    w.string(QString::fromLatin1(kind));
    out += ",\n  ";
    w.key("file");
    // An empty file name is written as "", while an empty `usageFile` below becomes null.
    w.string(file);
    out += ",\n  ";
    w.key("usageFile");
    w.stringOrNull(usageFile);
    out += ",\n  ";
    w.key("begin");
    // Null where the query has no begin; the same goes for the end.
    w.date(query.begin);
    out += ",\n  ";
    w.key("end");
    w.date(query.end);
    out += ",\n  ";
    // Ends right after the colon, for example "days":, so the caller must append the array next.
    w.key(kind);
}

// Everything after the rows' array: the totals, the skipped lines and `lastMember`.
void tail(JsonWriter& w, const Report& report, const QByteArray& lastMember = {}) {
    std::string& out = w.out;
    out += ",\n  ";
    w.key("total");
    object(w, TotalFields, report);
    out += ",\n  ";
    w.key("skipped");
    array(w, SkippedFields, report.skipped);
    // Goes in as raw JSON, unescaped. It brings its own leading comma, which is why an empty one
    // leaves the document valid.
    out.append(lastMember.constData(), size_t(lastMember.size()));
    out += "\n}\n";
}

// A document whose rows come from `rows` as they are made, written out in pieces.
template <typename Row, std::size_t N, typename Rows>
Report stream(Kind kind, const Field<Row> (&fields)[N], const Rows& rows, const Query& query, const QString& file,
              const QString& usageFile, const QByteArray& lastMember, const Output& write) {
    JsonWriter w;
    // Room for a piece and 4096 bytes more, so that appending within that size doesn't reallocate.
    w.out.reserve(OutputPiece + 4096);
    // Takes the query and not the report, which exists only once `rows` has returned, when the
    // head may have long been written.
    head(w, kindName(kind), query, file, usageFile);
    w.out += '[';
    bool first = true;
    // The sink refers to this function's locals, so `rows` must be done with it when it returns.
    // The totals come back only now, which is why they stand after the rows.
    const Report report = rows([&](const Row& row) {
        w.out += first ? "\n    " : ",\n    ";
        first = false;
        object(w, fields, row);
        passOn(w.out, write);
    });
    // `first` is still true if no row came, and the array closes as "[]".
    w.out += first ? "]" : "\n  ]";
    tail(w, report, lastMember);
    // The one call that passes true: nothing follows the tail.
    passOn(w.out, write, true);
    return report;
}

} // namespace

QByteArray formatJson(const Report& report, const QString& file, const QString& usageFile) {
    JsonWriter w;
    std::string& out = w.out;
    // A rough guess at the bytes a row takes, to save regrowing: 365 days reserve 365 * 100 + 512
    // = 37012 bytes. Longer rows still fit, as the string grows.
    out.reserve(report.months.size() * 120 + report.days.size() * 100 + report.connections.size() * 180 + 512);
    head(w, kindName(report.kind), report.query, file, usageFile);
    switch (report.kind) {
    case Kind::Months:
        if (report.costsRead)
            array(w, PricedMonthFields, report.months);
        else
            array(w, MonthFields, report.months);
        break;
    case Kind::Days:
        if (report.costsRead)
            array(w, PricedDayFields, report.days);
        else
            array(w, DayFields, report.days);
        break;
    case Kind::Connections:
        if (report.costsRead)
            array(w, PricedConnectionFields, report.connections);
        else
            array(w, ConnectionFields, report.connections);
        break;
    }
    tail(w, report);
    return QByteArray(out.data(), qsizetype(out.size()));
}

// "names" is no Kind, so it is passed to head() as a literal. The query, the totals and the
// skipped lines come from `totals`, the report of the connections behind the names.
QByteArray formatNamesJson(const NamesReport& report, const QString& file, const QString& usageFile) {
    JsonWriter w;
    head(w, "names", report.totals.query, file, usageFile);
    if (report.totals.costsRead)
        array(w, PricedNameFields, report.names);
    else
        array(w, NameFields, report.names);
    tail(w, report.totals);
    return QByteArray(w.out.data(), qsizetype(w.out.size()));
}

Report writeConnectionsJson(const ConnectionRows& rows, const Query& query, const QString& file,
                            const QString& usageFile, const Output& write) {
    // Decided by the query, since the report with its `costsRead` comes only after the rows. The
    // tables differ in type, with 9 and 7 fields, so each needs its own call.
    if (query.costs)
        return stream(Kind::Connections, PricedConnectionFields, rows, query, file, usageFile, {}, write);
    return stream(Kind::Connections, ConnectionFields, rows, query, file, usageFile, {}, write);
}

Report writeDaysJson(const DayRows& rows, const Query& query, const QString& file, const QString& usageFile,
                     const QByteArray& lastMember, const Output& write) {
    if (query.costs)
        return stream(Kind::Days, PricedDayFields, rows, query, file, usageFile, lastMember, write);
    return stream(Kind::Days, DayFields, rows, query, file, usageFile, lastMember, write);
}

} // namespace report
