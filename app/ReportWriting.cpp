// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReportWriting.h"

#include "app/ReportChartFile.h"
#include "app/ReportInputs.h"
#include "app/ReportOptions.h"
#include "app/ReportPrint.h"
#include "logic/report/ReportFormat.h"
#include "logic/report/ReportNames.h"
#include "logic/report/ReportPeriod.h"

namespace reportcmd {

namespace {

// The period goes last in a JSON document, as one member more.
QByteArray periodMember(const std::optional<PeriodReport>& period) {
    // Opens with the comma that ends the member before it; without a period it is empty, so it can
    // be passed on without asking.
    return period ? ",\n  \"period\": " + report::periodJson(period->status, period->live) : QByteArray();
}

// The period's lines below the table, the running connection's last.
QByteArray periodLines(const PeriodReport& period) {
    return report::periodText(period.status) + report::liveText(period.live, period.status);
}

// The sink the row writers call with each piece. A failed write is not noticed here but by
// flushed(), at the end.
void writeOut(QByteArrayView bytes) {
    std::fwrite(bytes.data(), 1, size_t(bytes.size()), stdout);
}

// Carries one report from its lines to the exit status. `status` starts as the inputs' own and
// changes only to Partial, so a later success never hides an earlier skipped line.
class Writer {
public:
    explicit Writer(const Writing& w) : w(w), status(w.inputs.status) {}

    // One row a connection: written as the rows are made, so that years of them take no more
    // memory than the months.
    int connections() {
        // Nothing is read yet: the format's writer calls this with its own sink, and buildReport
        // hands that sink the rows. What the writer returns lists the skipped lines, so they are
        // named only after the rows were written.
        const report::ConnectionRows rows = [&](const report::ConnectionSink& sink) {
            return report::buildReport(w.inputs.lines, w.query, w.settings, w.currentYear, w.inputs.lookup, sink);
        };
        switch (w.options.format) {
        case Format::Text:
            tellSkipped(report::writeConnectionsText(rows, w.settings, writeOut));
            break;
        case Format::Csv:
            tellSkipped(report::writeConnectionsCsv(rows, writeOut, bool(w.query.costs)));
            break;
        case Format::Json:
            tellSkipped(report::writeConnectionsJson(rows, w.query, w.options.file, usagePath(), writeOut));
            break;
        }
        return flushed();
    }

    // One row a day likewise: a day's row leaves once it is whole.
    int days() {
        const report::DayRows rows = [&](const report::DaySink& sink) {
            return report::buildReport(w.inputs.lines, w.query, w.settings, w.currentYear, w.inputs.lookup, sink);
        };
        switch (w.options.format) {
        case Format::Text:
            tellSkipped(report::writeDaysText(rows, w.settings, writeOut));
            // The period follows the rows in text; JSON takes it as a member, and CSV goes without
            // it.
            if (w.period)
                print(stdout, periodLines(*w.period));
            break;
        case Format::Csv:
            tellSkipped(report::writeDaysCsv(rows, writeOut, bool(w.query.costs)));
            break;
        case Format::Json:
            tellSkipped(
                report::writeDaysJson(rows, w.query, w.options.file, usagePath(), periodMember(w.period), writeOut));
            break;
        }
        return flushed();
    }

    // One row a name: as few rows as names, made whole first.
    int names() {
        const report::NamesReport built =
            report::buildNames(w.inputs.lines, w.query, w.settings, w.currentYear, w.inputs.lookup);
        // The report is already whole, so skipped lines are named before the table is printed,
        // unlike with streamed rows.
        tellSkipped(built.totals);
        switch (w.options.format) {
        case Format::Text:
            print(stdout, report::formatNamesText(built, w.settings));
            break;
        case Format::Csv:
            print(stdout, report::formatNamesCsv(built));
            break;
        case Format::Json:
            print(stdout, report::formatNamesJson(built, w.options.file, usagePath()));
            break;
        }
        return flushed();
    }

    // Months, or a chart: the report made whole first.
    int atOnce() {
        // Without a sink the rows stay in the report, as the chart and the formatters below need
        // them together.
        const report::Report built =
            report::buildReport(w.inputs.lines, w.query, w.settings, w.currentYear, w.inputs.lookup);
        tellSkipped(built);
        if (!w.options.chart.isEmpty()) {
            // Any failure of the chart becomes Partial. Standard output gets nothing here, so it
            // is not flushed or checked.
            if (writeChart(built, w.options) != Done)
                status = Partial;
            return status;
        }
        switch (w.options.format) {
        case Format::Text:
            print(stdout, report::formatText(built, w.settings));
            if (w.period)
                print(stdout, periodLines(*w.period));
            break;
        case Format::Csv:
            print(stdout, report::formatCsv(built));
            break;
        case Format::Json: {
            QByteArray json = report::formatJson(built, w.options.file, usagePath());
            // The document ends in a line break, "}" and a line break. Going in three bytes before
            // the end puts the member's comma right after the last member and leaves the closing
            // brace last; the test makes sure those three bytes are there.
            if (w.period && json.endsWith("\n}\n"))
                json.insert(json.size() - 3, periodMember(w.period));
            print(stdout, json);
            break;
        }
        }
        return flushed();
    }

private:
    // The volumes' file, named in JSON where it was read.
    QString usagePath() const { return w.inputs.lookup ? w.inputs.usagePath : QString(); }

    void tellSkipped(const report::Report& built) {
        for (const report::SkippedLine& line : built.skipped)
            printError(QStringLiteral("%1:%2: %3; the line is skipped: %4")
                           .arg(w.options.file, QString::number(line.line), line.reason, line.text));
        // The remaining rows are still printed; only the exit status tells a script that the
        // totals lack something.
        if (!built.skipped.isEmpty())
            status = Partial;
    }

    int flushed() {
        // Has to come after the last write: buffered output may fail only when it is flushed, as
        // on a full disk.
        if (!stdoutFlushed()) {
            printError(QStringLiteral("Cannot write the report."));
            return Partial;
        }
        return status;
    }

    // Held by reference, and Writing itself holds references, so all of it must outlive the
    // Writer.
    const Writing& w;
    int status;
};

} // namespace

int writeReport(const Writing& writing) {
    Writer writer(writing);
    // A chart goes to atOnce() whatever the kind, because it is drawn from a whole report and not
    // from streamed rows.
    const bool chart = !writing.options.chart.isEmpty();
    // Asked before the kind: --by name also has the kind Connections and would otherwise be
    // written one row a connection.
    if (writing.options.byName)
        return writer.names();
    if (writing.query.kind == report::Kind::Connections && !chart)
        return writer.connections();
    if (writing.query.kind == report::Kind::Days && !chart)
        return writer.days();
    return writer.atOnce();
}

} // namespace reportcmd
