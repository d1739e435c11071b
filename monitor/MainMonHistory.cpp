// SPDX-License-Identifier: GPL-3.0-or-later
// The history file as the windows see it: HistoryLines, its reload and its save, the tree and
// the day list of the history window.
#include "monitor/MainMon.h"

#include "history/HistoryFile.h"
#include "history/HistoryTree.h"
#include "history/PrintMon.h"
#include "platform/Errors.h"

// Reloads and saves the history lines and passes them to the history window, if there is one.
// Loading puts the unsaved lines after the file's own, and the tree is built from that joined
// list.
bool TForm1::loadHistoryLines() {
    if (!history::historyFileExists())
        return false;
    history::HistoryLineList lines = history::readHistoryFile();
    lines += m_unsavedLines;
    // Replaced only once the new list is complete, so a read that raises an error leaves the old
    // lines in place.
    HistoryLines = std::move(lines);
    return true;
}

void TForm1::LoadListView() {
    TForm2* window = Form2;
    if (window)
        window->startTree(QStringLiteral("Total = ") + IntToMonitor(TotalSeconds));
    if (!loadHistoryLines()) {
        if (window)
            window->expandRoot();
        return;
    }
    if (window)
        window->showLineCount(HistoryLines.size());
    const history::HistoryTree tree =
        history::buildHistoryTree(HistoryLines, platform::formatSettings(), history::historyFilePath());
    if (window)
        window->showTree(tree);
    // Raised last, so that the window has been given the tree before the error leaves.
    if (!tree.error.isEmpty())
        throw platform::ConvertError(tree.error);
}

void TForm1::SaveListView() {
    history::writeHistoryFile(HistoryLines);
    // Comes after the write: if that raises an error, the unsaved lines are still held.
    m_unsavedLines.clear();
}

void TForm1::LoadListVue(const QString& nodeText) {
    // Reads the file afresh instead of using HistoryLines, so lines not saved yet are not among
    // the rows.
    if (history::historyFileExists() && Form2)
        Form2->addRows(history::dayRows(history::readHistoryFile(), nodeText));
}

QString TForm1::FindMot(const QString& text) {
    return history::FindMot(text);
}

QString TForm1::GetDayTime(const QString& line) {
    return history::GetDayTime(line);
}
