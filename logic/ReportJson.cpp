// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/ReportFormat.h"

#include "logic/ReportOutput.h"

#include <charconv>
#include <string>
#include <string_view>

namespace report {

namespace {

// Written by hand rather than through a document object: a history of years gives a report of
// hundreds of thousands of days, printed at once.
class JsonWriter {
public:
    // Made where it is printed from: a document of years of days is never copied.
    QByteArray out;

    void raw(std::string_view text) { out.append(text.data(), qsizetype(text.size())); }
    void string(const QString& text) {
        out += '"';
        const QByteArray bytes = text.toUtf8();
        for (const char c : bytes) {
            // Where char is signed, those upper bytes are negative and would pass for controls
            // without the cast.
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
    void stringOrNull(const QString& text) {
        if (text.isEmpty())
            out += "null";
        else
            string(text);
    }
    // The name is not escaped, so it must hold no quote, backslash or control. The colon is
    // included; the value must follow at once.
    void key(std::string_view name) {
        out += '"';
        out.append(name.data(), qsizetype(name.size()));
        out += "\":";
    }
    // The longest qint64 takes 20 characters with its minus sign, so to_chars cannot run out of
    // room and its error is not looked at.
    void number(qint64 value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out.append(digits, qsizetype(end - digits));
    }
    // Fills from the right and pads with zeros: 7 in width 2 gives 07. The value must not be
    // negative and the width at most 8; digits that do not fit are lost on the left, so 123 in
    // width 2 gives 23.
    void digits(int value, int width) {
        char text[8];
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[i] = char('0' + value % 10);
        out.append(text, qsizetype(width));
    }
    // YYYY-MM-DD, or YYYY-MM without the day.
    void isoDate(int year, int month, int day = 0) {
        out += '"';
        digits(year, 4);
        out += '-';
        digits(month, 2);
        // No calendar day is 0, so 0 can stand for a date without its day.
        if (day > 0) {
            out += '-';
            digits(day, 2);
        }
        out += '"';
    }
    // Writes the comma between its two members but none around them. Without a volume both keys
    // stay, with null, so the members of a row are the same either way.
    void volume(const std::optional<Volume>& volume) {
        key("receivedBytes");
        if (volume)
            number(volume->received);
        else
            out += "null";
        out += ',';
        key("sentBytes");
        if (volume)
            number(volume->sent);
        else
            out += "null";
    }
    void date(const std::optional<QDate>& date) {
        int year, month, day;
        if (date) {
            date->getDate(&year, &month, &day);
            isoDate(year, month, day);
        } else
            out += "null";
    }
    void time(const std::optional<QDateTime>& time) {
        if (time) {
            out += '"';
            out += isoTime(*time);
            out += '"';
        } else {
            out += "null";
        }
    }
};

// The name serves twice in head(): as the value of "kind" and as the key of the rows' list.
// Connections leaves the switch for the final return, which gives the function a result on every
// path.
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

// Everything before the rows, up to the opening of their list.
void head(JsonWriter& w, Kind kind, const Query& query, const QString& file, const QString& usageFile) {
    // The same buffer the writer's calls append to, so literals and values land in the order of
    // the statements.
    QByteArray& out = w.out;
    out += "{\n  ";
    w.key("version");
    w.number(JsonVersion);
    out += ",\n  ";
    w.key("kind");
    w.string(QString::fromLatin1(kindName(kind)));
    out += ",\n  ";
    w.key("file");
    w.string(file);
    out += ",\n  ";
    w.key("usageFile");
    w.stringOrNull(usageFile);
    out += ",\n  ";
    w.key("begin");
    w.date(query.begin);
    out += ",\n  ";
    w.key("end");
    w.date(query.end);
    out += ",\n  ";
    w.key(kindName(kind));
    out += '[';
}

// A row's opening: the first of a list, or one after another.
void next(JsonWriter& w, bool& first) {
    // The comma goes before a row rather than after it, since a row that is being written cannot
    // know whether another follows.
    w.out += first ? "\n    {" : ",\n    {";
    first = false;
}

void day(JsonWriter& w, bool& first, const DayRow& row) {
    QByteArray& out = w.out;
    next(w, first);
    w.key("date");
    w.date(row.date);
    out += ',';
    w.key("seconds");
    w.number(row.seconds);
    out += ',';
    w.key("connections");
    w.number(row.connections);
    out += ',';
    w.volume(row.volume);
    out += '}';
}

// Used by formatJson() and writeConnectionsJson(), so both give the same rows. Missing times
// become null, and controls in the name are escaped, where the CSV drops them.
void connection(JsonWriter& w, bool& first, const ConnectionRow& row) {
    QByteArray& out = w.out;
    next(w, first);
    w.key("line");
    w.number(row.line);
    out += ',';
    w.key("start");
    w.time(row.start);
    out += ',';
    w.key("end");
    w.time(row.end);
    out += ',';
    w.key("seconds");
    w.number(row.seconds);
    out += ',';
    w.key("name");
    w.string(row.fields.connection);
    out += ',';
    w.volume(row.volume);
    out += '}';
}

// The rows' list closed, then the totals, the skipped lines and `lastMember`.
void tail(JsonWriter& w, const Report& report, bool first, const QByteArray& lastMember = {}) {
    QByteArray& out = w.out;
    // Without rows the bracket closes right after the one head() opened, giving []; otherwise it
    // gets a line of its own.
    out += first ? "],\n  " : "\n  ],\n  ";
    w.key("total");
    out += '{';
    w.key("seconds");
    w.number(report.seconds);
    out += ',';
    w.key("connections");
    w.number(report.connectionCount);
    out += ',';
    w.volume(report.volume);
    out += "},\n  ";
    w.key("skipped");
    out += '[';
    // Used again for the list of skipped lines, which needs its own first row without a comma. The
    // parameter is a copy, so the caller's flag stays as it was.
    first = true;
    for (const SkippedLine& line : report.skipped) {
        next(w, first);
        w.key("line");
        w.number(line.line);
        out += ',';
        w.key("text");
        w.string(line.text);
        out += ',';
        w.key("reason");
        w.string(line.reason);
        out += '}';
    }
    out += first ? "]" : "\n  ]";
    // Goes in as it is, after the closed list, so a text that is not empty must bring its own
    // leading comma and be valid JSON.
    out += lastMember;
    out += "\n}\n";
}

} // namespace

QByteArray formatJson(const Report& report, const QString& file, const QString& usageFile) {
    JsonWriter w;
    QByteArray& out = w.out;
    // Adds up all three lists, so the kind need not be known here. The sizes per row are
    // estimates; the buffer grows if they fall short.
    out.reserve(report.months.size() * 120 + report.days.size() * 100 + report.connections.size() * 180 + 512);
    head(w, report.kind, report.query, file, usageFile);
    bool first = true;
    switch (report.kind) {
    case Kind::Months:
        for (const MonthRow& row : report.months) {
            next(w, first);
            w.key("month");
            w.isoDate(row.year, row.month);
            out += ',';
            w.key("seconds");
            w.number(row.seconds);
            out += ',';
            w.key("days");
            w.number(row.days);
            out += ',';
            w.key("connections");
            w.number(row.connections);
            out += ',';
            w.volume(row.volume);
            out += '}';
        }
        break;
    case Kind::Days:
        for (const DayRow& row : report.days)
            day(w, first, row);
        break;
    case Kind::Connections:
        for (const ConnectionRow& row : report.connections)
            connection(w, first, row);
        break;
    }
    tail(w, report, first);
    // out is a reference to a member, so a plain return would copy construct the result; w is not
    // used again.
    return std::move(out);
}

Report writeConnectionsJson(const ConnectionRows& rows, const Query& query, const QString& file,
                            const QString& usageFile, const Output& write) {
    JsonWriter w;
    // The number of rows is not known before they come, so the room is set by the size of an
    // output piece, not by the report as in formatJson().
    w.out.reserve(qsizetype(OutputPiece) + 4096);
    head(w, Kind::Connections, query, file, usageFile);
    bool first = true;
    // The flag lives outside the callback and is captured by reference; otherwise every row would
    // open as the first. passOn() gets the buffer only after a whole row.
    const Report report = rows([&](const ConnectionRow& row) {
        connection(w, first, row);
        passOn(w.out, write);
    });
    // The totals and skipped lines come with the report that rows() returns after the last row,
    // which is why they can only stand behind the list.
    tail(w, report, first);
    passOn(w.out, write, true);
    return report;
}

Report writeDaysJson(const DayRows& rows, const Query& query, const QString& file, const QString& usageFile,
                     const QByteArray& lastMember, const Output& write) {
    JsonWriter w;
    w.out.reserve(qsizetype(OutputPiece) + 4096);
    head(w, Kind::Days, query, file, usageFile);
    bool first = true;
    const Report report = rows([&](const DayRow& row) {
        day(w, first, row);
        passOn(w.out, write);
    });
    // lastMember can be written only now, since it closes the object after the skipped lines.
    tail(w, report, first, lastMember);
    passOn(w.out, write, true);
    return report;
}

} // namespace report
