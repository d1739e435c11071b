// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon and its animation.
#include "forms/MainMon.h"

#include "dll_res/GetIcon.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/StoredPicture.h"
#include "platform/desktop/TrayIcon.h"

#include <algorithm>
#include <cstring>

void TForm1::createTray() {
    TrayIcon1 = new platform::TTrayIcon(m_services.tray, this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setMessageBoxes(m_services.boxes);
    TrayIcon1->setActive(true);
    TrayIcon1->setStoredPicture(platform::storedTrayPicture());
    TrayIcon1->setToolTip(programTitle());
    TrayIcon1->setPopupMenu(PopupMenu1);
    // A click, or the keyboard's activation of a StatusNotifierItem: it toggles the window, and the
    // window it shows gets the keyboard.
    TrayIcon1->OnClick = [this] {
        platform::guarded(m_services.boxes, [this] {
            Reduced1Click();
            if (!Reduced1->isChecked())
                bringToFront();
        });
    };
}

// Shows one frame per call; Timer1Timer calls it only on ticks whose status asks for animation.
void TForm1::MonitorIcon() {
    const QByteArray name = QByteArrayLiteral("ICON_") + QByteArray::number(IconFrame);
    char buffer[80] = {};
    // Copies at most 79 bytes, so the zeroed buffer keeps its terminator.
    std::memcpy(buffer, name.constData(), std::min<std::size_t>(std::size_t(name.size()), sizeof buffer - 1));
    // The tray takes the handle over and frees the one it replaces.
    TrayIcon1->setIcon(m_services.iconSource ? m_services.iconSource(buffer) : GetIcon(buffer));
    // After ICON_8 is shown, the counter reaches 9 and wraps to 1.
    if (++IconFrame > 8)
        IconFrame = 1;
}
