// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the shared state, and the settings file "Monitor.ini".
#include "forms/MainMon.h"

#include "logic/monitor/Hint.h"
#include "platform/Errors.h"
#include "platform/desktop/Guard.h"

#include <QAction>

#include <algorithm>

namespace {

const QString Menu = QStringLiteral("Menu");
const QString Position = QStringLiteral("Position");
const QString Connections = QStringLiteral("Connections");

// A place off the screen is restored as it is, within what a window system can hold: X11 keeps
// 16-bit coordinates, and larger numbers would overflow in the window's geometry.
int screenCoordinate(std::int32_t value) {
    return std::clamp<std::int32_t>(value, -32768, 32767);
}

} // namespace

void TForm1::InitMonitor() {
    SettingsFile = std::make_unique<platform::ProfileFile>(QStringLiteral("Monitor.ini"));
    // The recorder reads what it records first: what an earlier run left, the history, the total.
    for (const QString& problem : m_recorder.open(*SettingsFile))
        platform::showException(*m_services.boxes, platform::Error(problem));
    // The hint is all the start shows of the history; without a day to name, the designed one stays.
    if (const std::optional<platform::TDateTime> since = m_recorder.historyBegins())
        setToolTip(monitor::monitoringSinceHint(*since));

    AlwaysonTop1->setChecked(SettingsFile->readBool(Menu, QStringLiteral("AlwaysonTop"), false));
    Reduced1->setChecked(SettingsFile->readBool(Menu, QStringLiteral("Reduced"), false));
    move(screenCoordinate(SettingsFile->readInteger(Position, QStringLiteral("Left"), 510)), y());
    move(x(), screenCoordinate(SettingsFile->readInteger(Position, QStringLiteral("Top"), 20)));
    Total1->setChecked(SettingsFile->readBool(Menu, QStringLiteral("Total"), false));
}

void TForm1::EndMonitor() {
    if (SettingsFile) {
        // A failed write ends the saving there; the error reaches the standard error box.
        SettingsFile->writeInteger(Position, QStringLiteral("Left"), x());
        SettingsFile->writeInteger(Position, QStringLiteral("Top"), y());
        SettingsFile->writeBool(Menu, QStringLiteral("AlwaysonTop"), AlwaysonTop1->isChecked());
        SettingsFile->writeBool(Menu, QStringLiteral("Reduced"), Reduced1->isChecked());
        SettingsFile->writeBool(Menu, QStringLiteral("Total"), Total1->isChecked());
        SettingsFile->writeBool(Connections, QStringLiteral("AllRas"), AllRas());
    }
    SettingsFile.reset();
    m_recorder.history().setLines({});
}
