// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what reads a hand-edited history file: the line split, the field
// operations and the date and time parses. None may crash; the parses may only raise their
// conversion error.
#include "history/HistoryFile.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QStringList lines = history::decodeLines(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (history::decodeLines(history::encodeLines(lines)) != lines)
        __builtin_trap();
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
