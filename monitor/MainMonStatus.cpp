// SPDX-License-Identifier: GPL-3.0-or-later
// The status tick: stay-on-top, minimized, the time and the title.
#include "monitor/MainMon.h"

#include "monitor/Duration.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/TrayIcon.h"

#include <QAction>
#include <QLabel>
#include <QWindow>

// Carries the checked options over to the window, then refreshes the elapsed time, the window
// title and the tray tooltip. Timer1Timer drives the rest: setStayOnTop touches the flags only
// when they differ, placeMonTime refits the label once its text is set, and programTitle supplies
// the start of both title and tooltip.
QString TForm1::programTitle() {
    const QString title = platform::Application::title();
    return title.isEmpty() ? QStringLiteral("Konnarit") : title;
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
    // overrideWindowFlags changes only the widget's own record, so an existing native window is
    // told separately.
    if (QWindow* window = windowHandle())
        window->setFlags(flags);
}

void TForm1::placeMonTime() {
    MonTime->adjustSize();
    // The right edge stays at 217: a label 50 wide starts at 167.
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
    // clockText drops whole days, so 25 hours show as 01:00:00.
    MonTime->setText(platform::clockText(current - ConnectStart));
    placeMonTime();

    if (isLogging() && AllRas) {
        // Added as unsigned, because signed overflow would be undefined.
        shown = static_cast<std::int32_t>(static_cast<std::uint32_t>(monitor::elapsedSeconds(ConnectStart, current)) +
                                          static_cast<std::uint32_t>(TotalSeconds));
        MonitorIcon();
    }

    const QString title = programTitle();
    if (Total1->isChecked()) {
        setWindowTitle(title + QStringLiteral("     Total = ") + IntToMonitor(shown) + QStringLiteral("  ") +
                       GetConnections());
        TrayIcon1->setToolTip(title + QStringLiteral("  Total = ") + IntToMonitor(shown));
    } else {
        setWindowTitle(title);
        TrayIcon1->setToolTip(title);
    }
}
