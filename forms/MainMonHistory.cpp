// SPDX-License-Identifier: GPL-3.0-or-later
// The history file as the main window forwards it: the history window shows the tree and the
// day list.
#include "forms/MainMon.h"

#include "forms/PrintMon.h"
#include "logic/history/HistoryFile.h"
#include "platform/Errors.h"

void TForm1::LoadListView() {
    historyWindow().LoadListView();
}

void TForm1::refreshHistoryWindow() {
    if (m_form2 && m_form2->isVisible()) {
        LoadListView();
        return;
    }
    // The lines were reloaded by the accounting; the hidden window's tree waits for its opening.
    const QString error = m_recorder.historyLineError();
    if (!error.isEmpty())
        throw platform::ConvertError(error);
}

void TForm1::LoadListVue(const QString& nodeText) {
    historyWindow().LoadListVue(nodeText);
}

QString TForm1::FindMot(const QString& text) {
    return history::FindMot(text);
}

QString TForm1::GetDayTime(const QString& line) {
    return history::GetDayTime(line);
}
