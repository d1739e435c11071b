// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what reads a hand-edited history file: the line split, the field
// operations, the date and time parses and the month and day tree. None may crash; the parses
// may only raise their conversion error; the lines go back to the file as they were read.
#include "history/HistoryFile.h"
#include "history/HistoryTree.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = history::decodeLines(bytes);
    if (history::decodeLines(history::encodeLines(lines)) != lines)
        __builtin_trap();
    const history::HistoryLineList kept = history::HistoryLineList::fromFileBytes(bytes);
    const QString first = kept.isEmpty() ? QString() : kept.first();
    const QByteArray saved = kept.toFileBytes();
    if (history::HistoryLineList::fromFileBytes(saved).toFileBytes() != saved || kept.size() != lines.size() ||
        (!lines.isEmpty() && first != lines.first()))
        __builtin_trap();
    static const platform::FormatSettings settings = [] {
        platform::FormatSettings s;
        s.shortDate = {{platform::FormatSettings::Field::Day, 2},
                       {platform::FormatSettings::Field::Month, 2},
                       {platform::FormatSettings::Field::Year, 4}};
        s.longMonthNames = QStringList(12, QStringLiteral("M"));
        return s;
    }();
    const history::HistoryTree tree = history::buildHistoryTree(kept, settings, 1998, QStringLiteral("f"));
    if (tree.error.isEmpty() != (tree.errorLine == 0))
        __builtin_trap();
    for (const QString& line : lines.mid(0, 4))
        (void)history::dayRows(kept, line);
    for (const QString& line : lines) {
        const history::HistoryFields fields = history::splitHistoryLine(line);
        if (history::GetDayTime(line).size() > 8)
            __builtin_trap();
        (void)fields;
        try {
            platform::parseDate(line.left(line.indexOf(QLatin1Char(' ')) + 1));
        } catch (const platform::ConvertError&) {
        }
        try {
            platform::parseTime(history::GetDayTime(line));
        } catch (const platform::ConvertError&) {
        }
    }
    return 0;
}
