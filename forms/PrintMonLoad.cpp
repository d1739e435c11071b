// SPDX-License-Identifier: GPL-3.0-or-later
// The history window filled from the recorder's history: the month and day tree, with the
// volumes of Monitor.usage as its tooltips, and the connections of one day.
#include "forms/PrintMon.h"

#include "forms/Durations.h"
#include "logic/allowance/AllowanceWatch.h"
#include "logic/history/HistoryFile.h"
#include "logic/history/HistoryTree.h"
#include "logic/usage/TreeVolumes.h"
#include "logic/usage/UsageFile.h"
#include "platform/Errors.h"

#include <QTimer>

#include <future>

namespace {

// Monitor.usage read aside while the history is read and its tree built, so that a usage file
// that changed costs a rebuild little more; taken in when the rebuild ends, however it ends.
class UsageReadAside {
public:
    explicit UsageReadAside(usage::UsageStore& store) : m_store(store), m_pending(m_store.startRefresh()) {}
    ~UsageReadAside() {
        if (m_pending.valid())
            m_store.finishRefresh(std::move(m_pending));
    }
    UsageReadAside(const UsageReadAside&) = delete;
    UsageReadAside& operator=(const UsageReadAside&) = delete;

    usage::LineVolumes volumesOf(const history::HistoryLineList& lines) {
        m_store.finishRefresh(std::move(m_pending));
        return m_store.volumesOf(lines);
    }

private:
    usage::UsageStore& m_store;
    std::future<usage::UsageStore::Read> m_pending;
};

} // namespace

void TForm2::LoadListView() {
    history::HistoryStore& store = m_recorder.history();
    startTree(QStringLiteral("Total = ") +
              forms::IntToMonitor(*m_services.boxes, m_recorder.accounting().totalSeconds()));
    // Noted before either is read, so that what is priced matches what was read.
    const allowance::PricedFiles files{history::fileIdentity(history::historyFilePath()),
                                       history::fileIdentity(usage::usageFilePath())};
    UsageReadAside usageRead(m_recorder.accounting().usage());
    if (!store.load()) {
        expandRoot();
        return;
    }
    // Read again, or emptied by Clear: the allowance's period counts what the lines now say.
    if (allowance::AllowanceWatch* allowance = m_recorder.allowanceWatch())
        allowance->historyChanged();
    showLineCount(store.lines().size());
    const int currentYear = platform::fourDigitYear(m_services.clocks->now());
    const history::HistoryTree tree = store.tree(platform::formatSettings(), currentYear);
    const usage::LineVolumes volumes = usageRead.volumesOf(store.lines());
    showTree(tree, usage::treeVolumes(tree, volumes),
             allowance::treeCosts(tree, historyCosts(files, store.lines(), [&] { return volumes; })));
    // Kept for the clicks of a window being looked at: one rebuilt while hidden holds nothing
    // once the event loop runs again.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            m_costs.dropCosts();
    });
    if (!tree.error.isEmpty())
        throw platform::ConvertError(tree.error);
}

void TForm2::LoadListVue(const QString& nodeText) {
    if (!history::historyFileExists())
        return;
    const allowance::PricedFiles files{history::fileIdentity(history::historyFilePath()),
                                       history::fileIdentity(usage::usageFilePath())};
    const history::HistoryLineList lines = history::readHistoryFile();
    const usage::LineVolumes volumes = m_recorder.historyVolumes(lines);
    const allowance::HistoryCosts& costs = historyCosts(files, lines, [&] { return volumes; });
    QList<history::HistoryFields> rows;
    QList<std::optional<usage::Volume>> rowVolumes;
    QList<QString> rowCosts;
    for (const qsizetype i : history::dayLines(lines, nodeText)) {
        rows.append(history::splitHistoryLine(lines.at(i)));
        rowVolumes.append(volumes.of(i));
        if (!costs.isEmpty())
            rowCosts.append(costs.text(i));
    }
    addRows(rows, rowVolumes, rowCosts);
}

const allowance::HistoryCosts& TForm2::historyCosts(const allowance::PricedFiles& files,
                                                    const history::HistoryLineList& lines,
                                                    const std::function<usage::LineVolumes()>& volumes) {
    return m_costs.costs(
        files, lines, [&] { return allowance::billedBytes(volumes()); }, platform::formatSettings(),
        platform::fourDigitYear(m_services.clocks->now()));
}
