// SPDX-License-Identifier: GPL-3.0-or-later
// The history tree's fast readers of the day and duration fields against the general date and
// time parses: a tree built the slow way, every field parsed, must be the tree the program builds,
// to the node texts, the seconds and the line of the first error.
#include "DateTimeSettings.h"
#include "FuzzInput.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryLines.h"
#include "logic/history/HistoryTree.h"

#include <cmath>

namespace {

constexpr int CurrentYear = 2026;

// Every date and duration read by the general parses, which give nothing rather than raising.
history::HistoryTree slowTree(const history::HistoryLineList& lines, const platform::FormatSettings& settings) {
    history::HistoryTree tree;
    history::HistoryMonthNode* month = nullptr;
    history::HistoryDayNode* day = nullptr;
    QString previousDay;
    QString previousMonth;
    const auto closeDay = [&] {
        day->text += QLatin1String(" = ") + history::dayTotalText(day->seconds, settings);
        month->seconds += day->seconds;
    };
    const auto closeMonth = [&] { month->text += QLatin1String(" = ") + history::monthTotalText(month->seconds); };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i);
        const QString dayText = line.left(line.indexOf(QLatin1Char(' ')) + 1);
        if (i == 0 || dayText != previousDay) {
            const auto date = platform::tryParseDate(dayText, settings, CurrentYear);
            if (!date) {
                tree.errorLine = i + 1;
                return tree;
            }
            const QString monthText = platform::monthYearText(*date, settings);
            if (i == 0 || monthText != previousMonth) {
                if (i > 0) {
                    closeDay();
                    closeMonth();
                }
                tree.months.append(history::HistoryMonthNode{monthText, 0, {}});
                month = &tree.months.last();
                previousMonth = monthText;
                day = nullptr;
            }
            if (day)
                closeDay();
            month->days.append(history::HistoryDayNode{dayText, 0});
            day = &month->days.last();
            previousDay = dayText;
        }
        // A connection of a day or more is written with its whole length, read only there.
        if (const auto longer = history::longDurationSeconds(line, settings.timeSeparator)) {
            day->seconds += *longer;
            continue;
        }
        const auto time = platform::tryParseTime(history::GetDayTime(line), settings);
        if (!time) {
            tree.errorLine = i + 1;
            return tree;
        }
        day->seconds += std::llround(*time * 86400.0);
    }
    if (day) {
        closeDay();
        closeMonth();
    }
    return tree;
}

// The nodes the program shows, with their seconds; an error leaves the open day and month
// without a total, so their seconds are not compared.
QStringList shown(const history::HistoryTree& tree) {
    QStringList out;
    for (const history::HistoryMonthNode& month : tree.months) {
        out << month.text;
        for (const history::HistoryDayNode& day : month.days)
            out << day.text;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    fuzz::useDateTimeSettings(fields.byte());
    const history::HistoryLineList lines = history::HistoryLineList::fromFileBytes(fields.rest().toByteArray());
    const platform::FormatSettings& settings = platform::formatSettings();

    const history::HistoryTree fast =
        history::buildHistoryTree(lines, settings, CurrentYear, QStringLiteral("Monitor.log"));
    const history::HistoryTree slow = slowTree(lines, settings);
    fuzz::check(fast.errorLine == slow.errorLine, "the fast readers stop at another line than the parses");
    fuzz::check(shown(fast) == shown(slow), "the fast readers give other nodes than the parses");
    if (fast.error.isEmpty()) {
        for (qsizetype m = 0; m < fast.months.size(); ++m)
            fuzz::check(fast.months[m].seconds == slow.months[m].seconds, "a month's seconds differ");
    }
    return 0;
}
