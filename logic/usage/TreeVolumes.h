// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the days and months of the history tree carried: the sums of their lines' volumes, laid
// out as the tree's nodes are. Made apart from the tree, which is the same with or without them.

#include "logic/history/HistoryTree.h"
#include "logic/usage/UsageFile.h"
#include "logic/usage/Volume.h"

#include <QList>

#include <optional>

namespace usage {

struct MonthVolumes {
    std::optional<Volume> month; // none when no line of it has a volume
    QList<std::optional<Volume>> days;
};

// By month and day of `tree`, which was built of the lines `volumes` was matched with; empty
// when no line has a volume.
QList<MonthVolumes> treeVolumes(const history::HistoryTree& tree, const LineVolumes& volumes);

} // namespace usage
