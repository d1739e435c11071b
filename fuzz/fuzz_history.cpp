// SPDX-License-Identifier: GPL-3.0-or-later
// What reads a hand-edited history file, under the format settings chosen by the first byte:
// the line split, which keeps every line's bytes through a save; the field operations; and the
// month and day tree with its date and time parses; the report over the same lines, whose months
// are the tree's and whose first skipped line is where the tree stops. None may crash.
#include "DateTimeSettings.h"
#include "FuzzInput.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryLines.h"
#include "logic/history/HistoryTree.h"
#include "logic/report/Report.h"
#include "logic/report/ReportFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    fuzz::useDateTimeSettings(fields.byte());
    const QByteArray file = fields.rest().toByteArray();

    const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(file);
    const QByteArray saved = lines.toFileBytes();
    const history::HistoryLineList again = history::HistoryLineList::fromFileBytes(saved);
    fuzz::check(again == lines && again.toFileBytes() == saved, "lines that do not read back as saved");
    const QStringList texts = history::decodeLines(file);
    fuzz::check(history::decodeLines(history::encodeLines(texts)) == texts, "texts that do not read back");

    for (const QString& line : lines) {
        const history::HistoryFields parts = history::splitHistoryLine(line);
        fuzz::check(history::GetDayTime(line).size() <= 8, "a duration field longer than 8");
        fuzz::check(parts.start.size() + parts.end.size() + parts.duration.size() + parts.connection.size() <=
                        line.size(),
                    "fields longer than their line");
    }
    // The tree parses the dates and durations of the lines as the program does; the parses
    // themselves have their own target.
    const history::HistoryTree tree =
        history::buildHistoryTree(lines, platform::formatSettings(), 2026, QStringLiteral("Monitor.log"));
    fuzz::check(tree.error.isEmpty() || (tree.errorLine >= 1 && tree.errorLine <= lines.size()),
                "an error on a line that is not there");
    if (!lines.isEmpty())
        (void)history::dayRows(lines, lines.first());

    // The report goes on past a line it cannot read, and every such line raises: it is given the
    // lines up to the tree's first error only, so that one raises at most.
    history::HistoryLineList upToError;
    if (!tree.error.isEmpty()) {
        for (qsizetype i = 0; i < tree.errorLine; ++i)
            upToError.append(lines.at(i));
    }
    const report::Report months =
        report::buildReport(tree.error.isEmpty() ? lines : upToError, report::Query{report::Kind::Months, {}, {}},
                            platform::formatSettings(), 2026);
    if (tree.error.isEmpty()) {
        fuzz::check(months.skipped.isEmpty(), "a line skipped that the tree reads");
        fuzz::check(months.months.size() == tree.months.size(), "other months than the tree's");
        for (qsizetype m = 0; m < months.months.size() && m < tree.months.size(); ++m)
            fuzz::check(months.months.at(m).seconds == tree.months.at(m).seconds, "a month's total not the tree's");
    } else {
        fuzz::check(months.skipped.size() == 1 && months.skipped.first().line == tree.errorLine,
                    "the skipped line is not where the tree stops");
    }
    // One of the three forms an input, to keep the inputs a second up.
    switch (file.size() % 3) {
    case 0:
        (void)report::formatText(months, platform::formatSettings());
        break;
    case 1:
        (void)report::formatCsv(months);
        break;
    default:
        (void)report::formatJson(months, QStringLiteral("Monitor.log"), QString());
        break;
    }
    return 0;
}
