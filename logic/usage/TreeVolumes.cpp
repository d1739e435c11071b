// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/usage/TreeVolumes.h"

namespace usage {

namespace {

// Sums the volumes of the history's lines by day, and the days' sums by month, in lists laid out
// as the tree's. One line number runs through the whole walk, so the tree and the volumes must
// come from the same lines in the same order.
void add(std::optional<Volume>& sum, const Volume& volume) {
    if (sum)
        *sum += volume;
    else
        sum = volume;
}

} // namespace

QList<MonthVolumes> treeVolumes(const history::HistoryTree& tree, const LineVolumes& volumes) {
    QList<MonthVolumes> result;
    if (volumes.isEmpty())
        return result;
    result.reserve(tree.months.size());
    qsizetype line = 0;
    for (const history::HistoryMonthNode& month : tree.months) {
        MonthVolumes& sums = result.emplace_back();
        sums.days.reserve(month.days.size());
        for (const history::HistoryDayNode& day : month.days) {
            std::optional<Volume>& daySum = sums.days.emplace_back();
            for (const qsizetype end = line + day.lines; line < end; ++line) {
                if (const std::optional<Volume> volume = volumes.of(line))
                    add(daySum, *volume);
            }
            // A day without volumes leaves the month's sum unset rather than making it 0.
            if (daySum)
                add(sums.month, *daySum);
        }
    }
    return result;
}

} // namespace usage
