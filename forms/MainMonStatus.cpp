// SPDX-License-Identifier: GPL-3.0-or-later
// The status tick: stay-on-top, minimized, the time and the title.
#include "forms/MainMon.h"

#include "logic/status/StatusTexts.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/TrayIcon.h"
#include "platform/desktop/WindowState.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QWindow>

#include <cstdio>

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
    // Changed in place: recreating the window would lose its place and its state off the taskbar.
    platform::setStaysOnTop(this, onTop);
}

void TForm1::applyVisibility() {
    // Hidden only where a tray icon can bring it back: without a tray host nothing could.
    const bool hidden = Reduced1->isChecked() && TrayIcon1->hostPresent();
    if (Reduced1->isChecked() && !hidden && !m_noTrayHostSaid) {
        m_noTrayHostSaid = true;
        std::fprintf(stderr, "konnarit: there is no notification area to show the window again from, so it stays "
                             "shown while Minimized is ticked; it hides once a tray appears.\n");
    }
    if (hidden) {
        if (isVisible())
            hide();
    } else if (!isVisible() || isMinimized()) {
        showWindow();
    }
}

void TForm1::greyModalCommands() {
    // A second modal window would open on top of the first and end its loop inside it.
    if (QApplication::activeModalWidget()) {
        About1->setEnabled(false);
        History1->setEnabled(false);
        m_modalGreyed = true;
    } else if (m_modalGreyed) {
        m_modalGreyed = false;
        About1->setEnabled(true);
        History1->setEnabled(ConnectStart() == 0);
    }
}

void TForm1::placeMonTime() {
    MonTime->adjustSize();
    MonTime->setGeometry(217 - MonTime->width(), 2, MonTime->width(), 13);
}

void TForm1::Timer1Timer() {
    setStayOnTop(AlwaysonTop1->isChecked());
    applyVisibility();
    greyModalCommands();

    status::StatusInput in;
    in.now = m_services.clocks->now();
    in.connectStart = ConnectStart();
    // While a connection is timed, its time comes from the clock its saved length comes from.
    if (accounting().running())
        in.elapsed = accounting().elapsedSeconds();
    in.logging = isLogging();
    in.timing = AllRas();
    in.totalSeconds = TotalSeconds();
    in.showTotal = Total1->isChecked();
    in.programTitle = programTitle();
    // The names follow the system at every tick; the texts built from them wait for a change.
    // Asked of the open line, which answers from what the event loop keeps; without one, nothing is
    // asked, since a tick does no I/O.
    in.connections = in.showTotal && LineApp != 0 ? GetConnections() : QString();
    in.timeSeparator = platform::formatSettings().timeSeparator;
    in.allowance = allowanceTip();
    if (!m_statusBuilt || !status::sameTexts(in, m_statusInput)) {
        m_status = status::statusTexts(in);
        m_statusInput = in;
        m_statusBuilt = true;
    }

    // Laid out again only when the text changes, once a second: a layout at every tick was the
    // largest part of the tick's cost.
    if (m_status.clock != MonTime->text()) {
        MonTime->setText(m_status.clock);
        placeMonTime();
    }
    if (m_status.animate)
        MonitorIcon();
    setWindowTitle(m_status.caption);
    TrayIcon1->setToolTip(m_status.tip);
}
