// SPDX-License-Identifier: GPL-3.0-or-later
// The history file as the windows see it: its reload and its save, the tree and the day list of
// the history window.
#include "forms/MainMon.h"

#include "forms/PrintMon.h"
#include "logic/HistoryFile.h"
#include "logic/HistoryTree.h"
#include "platform/Errors.h"

void TForm1::LoadListView() {
    TForm2* window = Form2;
    if (window)
        window->startTree(QStringLiteral("Total = ") + IntToMonitor(TotalSeconds()));
    if (!m_history->load()) {
        if (window)
            window->expandRoot();
        return;
    }
    if (window)
        window->showLineCount(m_history->lines().size());
    const history::HistoryTree tree =
        m_history->tree(platform::formatSettings(), platform::fourDigitYear(platform::now()));
    if (window)
        window->showTree(tree);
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
    const QString error = m_history->lineError(platform::formatSettings(), platform::fourDigitYear(platform::now()));
    if (!error.isEmpty())
        throw platform::ConvertError(error);
}

void TForm1::SaveListView() {
    m_history->save();
}

void TForm1::LoadListVue(const QString& nodeText) {
    if (history::historyFileExists() && Form2)
        Form2->addRows(history::dayRows(history::readHistoryFile(), nodeText));
}

QString TForm1::FindMot(const QString& text) {
    return history::FindMot(text);
}

QString TForm1::GetDayTime(const QString& line) {
    return history::GetDayTime(line);
}
