// SPDX-License-Identifier: GPL-3.0-or-later
// The history file as the windows see it: HistoryLines, its reload and its save, the tree and
// the day list of the history window.
#include "forms/MainMon.h"

#include "forms/PrintMon.h"
#include "logic/HistoryFile.h"
#include "logic/HistoryTree.h"
#include "platform/Errors.h"

bool TForm1::loadHistoryLines() {
    if (!history::historyFileExists()) {
        m_historyUnread.clear();
        return false;
    }
    history::HistoryLineList lines;
    try {
        lines = history::readHistoryFile();
    } catch (const platform::FileOpenError& error) {
        m_historyUnread = error.reason().isEmpty() ? QStringLiteral("unknown reason") : error.reason();
        throw;
    }
    m_historyUnread.clear();
    lines += m_unsavedLines;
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
    const history::HistoryTree tree = history::buildHistoryTree(
        HistoryLines, platform::formatSettings(), platform::fourDigitYear(platform::now()), history::historyFilePath());
    if (window)
        window->showTree(tree);
    if (!tree.error.isEmpty())
        throw platform::ConvertError(tree.error);
}

void TForm1::SaveListView() {
    // The recorded lines must never be replaced by a list that does not hold them.
    if (!m_historyUnread.isEmpty() && history::historyFileExists()) {
        QString reason = m_historyUnread;
        if (!reason.isEmpty())
            reason[0] = reason.at(0).toLower();
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        throw platform::FileCreateError(
            history::historyFilePath(),
            QStringLiteral("It is left as it is, because its lines could not be read: %1. The new lines are kept "
                           "until it can be read.")
                .arg(reason));
    }
    history::writeHistoryFile(HistoryLines);
    m_unsavedLines.clear();
}

void TForm1::saveHistoryOnceRead() {
    // A file that could not be read before may be readable now; its lines then go first.
    if (!m_historyUnread.isEmpty()) {
        try {
            loadHistoryLines();
        } catch (const platform::FileOpenError&) {
            // The save refuses and says why.
        }
    }
    SaveListView();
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
