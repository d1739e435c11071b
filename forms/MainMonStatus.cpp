// SPDX-License-Identifier: GPL-3.0-or-later
// The status tick: stay-on-top, minimized, the time and the title.
#include "forms/MainMon.h"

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
    std::int32_t shown = TotalSeconds();
    setStayOnTop(AlwaysonTop1->isChecked());
    applyVisibility();
    greyModalCommands();

    const platform::TDateTime current = platform::now();
    // While a connection is timed, its time comes from the clock its saved length comes from.
    const bool timing = m_accounting->running();
    const std::int64_t elapsed = timing ? m_accounting->elapsedSeconds() : 0;
    const platform::TDateTime sinceStart = timing ? double(elapsed) / 86400.0 : current;
    const qint64 second = platform::timeOfDayMsecs(sinceStart) / 1000;
    const QChar separator = platform::formatSettings().timeSeparator;
    StatusTexts& texts = m_shownTexts;
    if (second != texts.clockSecond || separator != texts.clockSeparator) {
        texts.clock = platform::clockText(sinceStart);
        texts.clockSecond = second;
        texts.clockSeparator = separator;
    }
    // Laid out again only when the text changes, once a second: a layout at every tick was the
    // largest part of the tick's cost.
    if (texts.clock != MonTime->text()) {
        MonTime->setText(texts.clock);
        placeMonTime();
    }

    if (isLogging() && AllRas()) {
        shown = static_cast<std::int32_t>(static_cast<std::uint32_t>(elapsed) +
                                          static_cast<std::uint32_t>(TotalSeconds()));
        MonitorIcon();
    }

    const QString title = programTitle();
    const bool total = Total1->isChecked();
    // The names follow the system at every tick; only the texts built from them wait for a change.
    const QString connections = total ? GetConnections() : QString();
    if (!texts.built || total != texts.total || (total && shown != texts.shown) || title != texts.programTitle ||
        connections != texts.connections) {
        if (total) {
            const QString duration = IntToMonitor(shown);
            texts.caption = title + QStringLiteral("     Total = ") + duration + QStringLiteral("  ") + connections;
            texts.tip = title + QStringLiteral("  Total = ") + duration;
        } else {
            texts.caption = title;
            texts.tip = title;
        }
        texts.built = true;
        texts.total = total;
        texts.shown = shown;
        texts.programTitle = title;
        texts.connections = connections;
    }
    setWindowTitle(texts.caption);
    TrayIcon1->setToolTip(texts.tip);
}
