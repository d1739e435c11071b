// SPDX-License-Identifier: GPL-3.0-or-later
// The history file as the windows see it: HistoryLines, its reload and its save.
#include "monitor/MainMon.h"

#include "history/HistoryFile.h"
#include "history/PrintMon.h"

void TForm1::loadHistoryLines() {
    if (!history::historyFileExists())
        return;
    QStringList lines = history::readHistoryFile();
    lines += m_unsavedLines;
    HistoryLines = lines;
}

void TForm1::LoadListView() {
    loadHistoryLines();
    if (Form2)
        Form2->historyReloaded();
}

void TForm1::SaveListView() {
    history::writeHistoryFile(HistoryLines);
    m_unsavedLines.clear();
}

QString TForm1::FindMot(const QString& text) {
    return history::FindMot(text);
}

QString TForm1::GetDayTime(const QString& line) {
    return history::GetDayTime(line);
}
