// SPDX-License-Identifier: GPL-3.0-or-later
// What reads a hand-edited history file, under the format settings chosen by the first byte:
// the line split, which keeps every line's bytes through a save; the field operations; the date
// and time parses of the fields; and the month and day tree. None may crash.
#include "DateTimeSettings.h"
#include "FuzzInput.h"
#include "history/HistoryFile.h"
#include "history/HistoryLines.h"
#include "history/HistoryTree.h"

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
        // The parses that raise are held to these in the date and time target.
        for (const QString& field : {parts.start, parts.end}) {
            (void)platform::tryParseDate(history::FindMot(field + QLatin1Char(' ')));
            (void)platform::tryParseTime(field.mid(field.indexOf(QLatin1Char(' ')) + 1));
        }
        (void)platform::tryParseTime(history::GetDayTime(line));
    }
    const history::HistoryTree tree =
        history::buildHistoryTree(lines, platform::formatSettings(), 2026, QStringLiteral("Monitor.log"));
    fuzz::check(tree.error.isEmpty() || (tree.errorLine >= 1 && tree.errorLine <= lines.size()),
                "an error on a line that is not there");
    if (!lines.isEmpty())
        (void)history::dayRows(lines, lines.first());
    return 0;
}
