// SPDX-License-Identifier: GPL-3.0-or-later
#include "logic/history/HistoryTree.h"
#include "logic/usage/TreeVolumes.h"
#include "logic/usage/UsageFile.h"

#include <QTest>

using namespace usage;
using history::HistoryLineList;

namespace {

// Checks how treeVolumes() adds up the bytes of history lines by day and by month. Each test
// builds history lines, gives some of them a volume in a UsageList, builds the tree from the same
// lines and passes it on with the result of match(). Tree and match must come from the same
// history, since the volumes belong to its lines.
QString line(const char* start) {
    // The start also serves as the end, since both take the same %1.
    return QStringLiteral("%1  %1  01:00:00  ppp0").arg(QLatin1String(start));
}

// "-" means that there is no volume, which differs from a volume of "0/0".
QString text(const std::optional<Volume>& volume) {
    return volume ? QStringLiteral("%1/%2").arg(volume->received).arg(volume->sent) : QStringLiteral("-");
}

platform::FormatSettings settings() {
    platform::FormatSettings s;
    using F = platform::FormatSettings::Field;
    s.longMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                        "July",    "August",   "September", "October", "November", "December"};
    // Day, month, year with two digits each, so 12/09/98 is 12 September.
    s.shortDate = {{F::Day, 2}, {F::Month, 2}, {F::Year, 2}};
    return s;
}

} // namespace

class tst_TreeVolumes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void daysAndMonthsSumTheVolumesOfTheirLines() {
        const QStringList lines{line("12/09/98 10:00:00"), line("12/09/98 11:00:00"), line("13/09/98 10:00:00"),
                                line("01/10/98 10:00:00"), line("02/10/98 10:00:00"), line("12/09/98 23:00:00")};
        // The first of October has no volume: an older line, or one made by hand.
        UsageList usage;
        usage.append(lines[0], {100, 10});
        usage.append(lines[1], {200, 20});
        // More than 32 bits can hold, so a sum in a narrower type would show.
        usage.append(lines[2], {5'000'000'000, 1});
        usage.append(lines[4], {7, 0});
        usage.append(lines[5], {1, 1});
        const HistoryLineList history(lines);
        const history::HistoryTree tree = history::buildHistoryTree(history, settings(), 1998, {});
        QStringList found;
        // September's first day gives 100+200 and 10+20, or 300/30, and with the second day the
        // month is 5000000300/31. A day without volumes stays in the list as "-" and does not
        // spoil its month: October is 7/0.
        for (const MonthVolumes& month : treeVolumes(tree, usage.match(history))) {
            found << text(month.month);
            for (const std::optional<Volume>& day : month.days)
                found << QStringLiteral("    ") + text(day);
        }
        // A day that comes back after another is a node of its own, and so is its month.
        QCOMPARE(found, (QStringList{"5000000300/31", "    300/30", "    5000000000/1", "7/0", "    -", "    7/0",
                                     "1/1", "    1/1"}));
    }

    void noVolumesAtAllAreNoSums() {
        const HistoryLineList history{line("12/09/98 10:00:00")};
        const history::HistoryTree tree = history::buildHistoryTree(history, settings(), 1998, {});
        // With no volume on any line the result is an empty list, not a month and a day of "-".
        QVERIFY(treeVolumes(tree, UsageList().match(history)).isEmpty());
    }

    void aTreeStoppedByABadLineSumsWhatItHas() {
        // September has no 31st, so the tree stops at the second line with an error. The volume
        // 9/9 of that line must not appear, and the 5/5 before it still counts.
        const QStringList lines{line("12/09/98 10:00:00"), line("31/09/98 10:00:00")};
        UsageList usage;
        usage.append(lines[0], {5, 5});
        usage.append(lines[1], {9, 9});
        const HistoryLineList history(lines);
        const history::HistoryTree tree = history::buildHistoryTree(history, settings(), 1998, {});
        QVERIFY(!tree.error.isEmpty());
        const QList<MonthVolumes> volumes = treeVolumes(tree, usage.match(history));
        QCOMPARE(volumes.size(), 1);
        QCOMPARE(text(volumes[0].month), QStringLiteral("5/5"));
    }
};

QTEST_GUILESS_MAIN(tst_TreeVolumes)
#include "tst_TreeVolumes.moc"
