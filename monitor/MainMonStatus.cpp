// SPDX-License-Identifier: GPL-3.0-or-later
// The status tick and the tray animation.
#include "monitor/MainMon.h"

#include "dll_res/GetIcon.h"
#include "monitor/Duration.h"
#include "platform/Application.h"
#include "platform/TrayIcon.h"

#include <QAction>
#include <QLabel>
#include <QWindow>

#include <cstring>

namespace {

TForm1::IconSource g_iconSource = &GetIcon;

} // namespace

void TForm1::setIconSource(IconSource source) {
    g_iconSource = source ? source : &GetIcon;
}

bool TForm1::stayOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void TForm1::setStayOnTop(bool onTop) {
    if (stayOnTop() == onTop)
        return;
    // Changed in place: recreating the window would lose its place and its tray link.
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    overrideWindowFlags(flags);
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

void TForm1::placeMonTime() {
    MonTime->adjustSize();
    MonTime->setGeometry(217 - MonTime->width(), 2, MonTime->width(), 13);
}

void TForm1::Timer1Timer() {
    std::int32_t shown = TotalSeconds;
    setStayOnTop(AlwaysonTop1->isChecked());
    if (Reduced1->isChecked()) {
        if (isVisible())
            hide();
    } else if (!isVisible()) {
        show();
    }

    const platform::TDateTime current = platform::now();
    MonTime->setText(platform::clockText(current - ConnectStart));
    placeMonTime();

    if (Label1->text().contains(QStringLiteral("Log")) && AllRas) {
        shown = static_cast<std::int32_t>(static_cast<std::uint32_t>(monitor::elapsedSeconds(ConnectStart, current)) +
                                          static_cast<std::uint32_t>(TotalSeconds));
        MonitorIcon();
    }

    const QString title =
        platform::Application::title().isEmpty() ? QStringLiteral("Konnarit") : platform::Application::title();
    if (Total1->isChecked()) {
        setWindowTitle(title + QStringLiteral("     Total = ") + IntToMonitor(shown) + QStringLiteral("  ") +
                       GetConnections());
        TrayIcon1->setToolTip(title + QStringLiteral("  Total = ") + IntToMonitor(shown));
    } else {
        setWindowTitle(title);
        TrayIcon1->setToolTip(title);
    }
}

void TForm1::MonitorIcon() {
    const QByteArray name = QByteArrayLiteral("ICON_") + QByteArray::number(IconFrame);
    char buffer[80] = {};
    std::memcpy(buffer, name.constData(), std::min<std::size_t>(std::size_t(name.size()), sizeof buffer - 1));
    // The tray takes the handle over and frees the one it replaces.
    TrayIcon1->setIcon(g_iconSource(buffer));
    if (++IconFrame > 8)
        IconFrame = 1;
}
