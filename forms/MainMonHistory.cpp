// SPDX-License-Identifier: GPL-3.0-or-later
// The history file as the windows see it: its reload and its save, the tree and the day list of
// the history window.
#include "forms/MainMon.h"

#include "forms/PrintMon.h"
#include "logic/AllowanceWatch.h"
#include "logic/HistoryFile.h"
#include "logic/HistoryTree.h"
#include "logic/TreeVolumes.h"
#include "platform/Errors.h"

namespace {

// Monitor.usage read aside while the history is read and its tree built, so that a usage file
// that changed costs a rebuild little more; taken in when the rebuild ends, however it ends.
class UsageReadAside {
public:
    explicit UsageReadAside(usage::UsageStore* store) : m_store(store) {
        if (m_store)
            m_pending = m_store->startRefresh();
    }
    ~UsageReadAside() {
        if (m_store && m_pending.valid())
            m_store->finishRefresh(std::move(m_pending));
    }
    UsageReadAside(const UsageReadAside&) = delete;
    UsageReadAside& operator=(const UsageReadAside&) = delete;

    usage::LineVolumes volumesOf(const history::HistoryLineList& lines) {
        m_store->finishRefresh(std::move(m_pending));
        return m_store->volumesOf(lines);
    }

private:
    usage::UsageStore* m_store;
    std::future<usage::UsageStore::Read> m_pending;
};

} // namespace

void TForm1::LoadListView() {
    TForm2* window = Form2;
    if (window)
        window->startTree(QStringLiteral("Total = ") + IntToMonitor(TotalSeconds()));
    UsageReadAside usageRead(window ? &m_accounting->usage() : nullptr);
    if (!m_history->load()) {
        if (window)
            window->expandRoot();
        return;
    }
    // Read again, or emptied by Clear: the allowance's period counts what the lines now say.
    if (m_allowance)
        m_allowance->historyChanged();
    if (window)
        window->showLineCount(m_history->lines().size());
    const history::HistoryTree tree =
        m_history->tree(platform::formatSettings(), platform::fourDigitYear(m_services.clocks->now()));
    if (window)
        window->showTree(tree, usage::treeVolumes(tree, usageRead.volumesOf(m_history->lines())));
    if (!tree.error.isEmpty())
        throw platform::ConvertError(tree.error);
}

void TForm1::refreshHistoryWindow() {
    if (Form2 && Form2->isVisible()) {
        LoadListView();
        return;
    }
    // The lines were reloaded by the accounting; the hidden window's tree waits for its opening.
    if (!m_history->fileExists() || !m_history->unreadReason().isEmpty())
        return;
    const QString error =
        m_history->lineError(platform::formatSettings(), platform::fourDigitYear(m_services.clocks->now()));
    if (!error.isEmpty())
        throw platform::ConvertError(error);
}

void TForm1::SaveListView() {
    m_history->save();
}

void TForm1::LoadListVue(const QString& nodeText) {
    if (!history::historyFileExists() || !Form2)
        return;
    const history::HistoryLineList lines = history::readHistoryFile();
    const usage::LineVolumes volumes = historyVolumes(lines);
    QList<history::HistoryFields> rows;
    QList<std::optional<usage::Volume>> rowVolumes;
    for (const qsizetype i : history::dayLines(lines, nodeText)) {
        rows.append(history::splitHistoryLine(lines.at(i)));
        rowVolumes.append(volumes.of(i));
    }
    Form2->addRows(rows, rowVolumes);
}

usage::LineVolumes TForm1::historyVolumes(const history::HistoryLineList& lines) {
    // A usage file that cannot be read is named through the accounting's errors; the history is
    // shown all the same.
    usage::UsageStore& store = m_accounting->usage();
    store.refresh();
    return store.volumesOf(lines);
}

QString TForm1::FindMot(const QString& text) {
    return history::FindMot(text);
}

QString TForm1::GetDayTime(const QString& line) {
    return history::GetDayTime(line);
}
