// SPDX-License-Identifier: GPL-3.0-or-later
// The last chance at the end of the program for what a failed save left in memory.
#include "forms/MainMon.h"

#include "logic/RescueFile.h"
#include "platform/Errors.h"
#include "platform/desktop/Guard.h"

#include <QStringList>

void TForm1::saveWhatIsLeft() {
    QStringList problems;
    const auto attempt = [&problems](auto&& save) {
        try {
            save();
        } catch (const std::exception& error) {
            problems << QString::fromUtf8(error.what());
        }
    };
    if (!m_unsavedLines.isEmpty())
        attempt([this] { saveHistoryOnceRead(); });
    if (m_unsavedTotal)
        attempt([this] { SaveTotaly(*m_unsavedTotal); });
    if (problems.isEmpty())
        return;

    // Kept where the user finds it rather than lost with the process.
    try {
        monitor::appendRescueFile(m_unsavedLines, m_unsavedTotal);
        problems << QStringLiteral("What could not be saved has been added to \"%1\"; the help tells how to "
                                   "merge it by hand.")
                        .arg(monitor::rescueFilePath());
        m_unsavedLines.clear();
        m_unsavedTotal.reset();
    } catch (const std::exception& error) {
        problems << QString::fromUtf8(error.what()) << QStringLiteral("What could not be saved is lost.");
    }
    for (QString& problem : problems) {
        if (!problem.endsWith(QLatin1Char('.')))
            problem += QLatin1Char('.');
    }
    platform::showException(platform::Error(problems.join(QLatin1Char(' '))));
}
