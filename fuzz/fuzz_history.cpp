// SPDX-License-Identifier: GPL-3.0-or-later
// What reads a hand-edited history file: the line split, the field operations and the date and
// time parses of its fields, under the format settings chosen by the first byte. None may crash.
#include "DateTimeSettings.h"
#include "FuzzInput.h"
#include "history/HistoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    fuzz::useDateTimeSettings(fields.byte());
    const QStringList lines = history::decodeLines(fields.rest().toByteArray());
    fuzz::check(history::decodeLines(history::encodeLines(lines)) == lines, "lines that do not read back");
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
    return 0;
}
