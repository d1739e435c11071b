// SPDX-License-Identifier: GPL-3.0-or-later
// What reads a hand-edited "Monitor.usage" and matches it to a history: the history's bytes
// first, then a NUL, then the usage file's. None may crash; the lines a save keeps read back as
// they were saved, each with its history line.
#include "FuzzInput.h"
#include "logic/history/HistoryLines.h"
#include "logic/usage/UsageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Fields fields(QByteArrayView(data, qsizetype(size)));
    const history::HistoryLineList history = history::HistoryLineList::fromFileBytes(fields.next().toByteArray());
    const usage::UsageList usage = usage::UsageList::fromFileBytes(fields.rest().toByteArray());

    const usage::LineVolumes volumes = usage.match(history);
    fuzz::check(volumes.count() <= history.size() && volumes.count() <= usage.size(),
                "more volumes than lines to give them to");
    const QByteArray saved = usage.toFileBytes(history);
    const usage::UsageList again = usage::UsageList::fromFileBytes(saved);
    fuzz::check(again.toFileBytes(history) == saved, "a saved usage file that does not save again as it was");
    fuzz::check(again.match(history).count() == volumes.count(), "volumes lost through a save");
    fuzz::check(again.brokenLines().size() == usage.brokenLines().size(), "broken lines lost through a save");
    (void)usage::brokenLinesMessage(usage, QStringLiteral("Monitor.usage"));
    return 0;
}
