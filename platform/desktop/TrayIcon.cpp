// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/TrayIcon.h"

#include "platform/desktop/Guard.h"
#include "platform/desktop/StoredPicture.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace platform {

namespace {

TTrayIcon::Observer g_observer;

// The first MaxTipLength characters; a character outside the BMP counts once and is never split.
QString cutTip(const QString& tip) {
    qsizetype end = 0;
    for (int count = 0; end < tip.size() && count < TTrayIcon::MaxTipLength; ++count) {
        const bool pair = tip.at(end).isHighSurrogate() && end + 1 < tip.size() && tip.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return end == tip.size() ? tip : tip.left(end);
}

QIcon toIcon(const QImage& image) {
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

// The window to bring forward before the menu opens: the menu's own window when it is shown,
// else any shown window of the program.
QWidget* applicationWindow(const QMenu* menu) {
    if (const QWidget* parent = menu->parentWidget(); parent && parent->window()->isVisible())
        return parent->window();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && type != Qt::Popup && type != Qt::ToolTip)
            return window;
    }
    return nullptr;
}

} // namespace

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent), m_storedPicture(storedTrayPicture()) {}

TTrayIcon::~TTrayIcon() {
    setActive(false);
    DestroyIcon(m_icon);
}

void TTrayIcon::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    notify(active ? Message::Add : Message::Delete);
    if (active && m_tip.isEmpty()) {
        // The host may not take a tooltip together with the icon's first appearance: send it
        // once more from the event loop, whatever it is by then.
        QMetaObject::invokeMethod(
            this, [this] { guarded([this] { setToolTip(m_tip); }); }, Qt::QueuedConnection);
    }
}

void TTrayIcon::setIcon(HICON icon) {
    const HICON previous = m_icon;
    m_icon = icon;
    m_iconSet = true;
    m_pictureChanged = true;
    if (m_active)
        notify(Message::Modify);
    if (previous != icon)
        DestroyIcon(previous);
}

void TTrayIcon::setStoredPicture(const QImage& picture) {
    m_storedPicture = picture;
    m_pictureChanged = !m_iconSet;
    if (m_active)
        notify(Message::Modify);
}

void TTrayIcon::setToolTip(const QString& tip) {
    m_tip = cutTip(tip);
    if (m_active)
        notify(Message::Modify);
}

void TTrayIcon::leftButtonUp() {
    if (OnClick)
        OnClick();
}

void TTrayIcon::leftButtonDoubleClick() {
    if (OnDblClick)
        OnDblClick();
}

void TTrayIcon::rightButtonUp(QPoint cursor) {
    if (QPointer<QMenu> menu = m_menu) {
        if (QWidget* window = applicationWindow(menu))
            window->activateWindow();
        // Timers and line callbacks that are due run before the menu opens, as they would have
        // while the menu was tracked; one of them may even take the menu or this component away.
        const QPointer<TTrayIcon> self = this;
        QCoreApplication::processEvents();
        if (!self)
            return;
        if (menu)
            menu->popup(cursor);
    }
    if (OnRightClick)
        OnRightClick(cursor);
}

void TTrayIcon::setObserver(Observer observer) {
    g_observer = std::move(observer);
}

void TTrayIcon::notify(Message message) {
    if (g_observer)
        g_observer(Notification{message, m_icon, m_tip});
    switch (message) {
    case Message::Add:
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { guarded([this, reason] { activated(reason); }); });
        m_pictureChanged = true;
        [[fallthrough]];
    case Message::Modify:
        if (m_tray) {
            // Every modify is observed, but the host only hears of what changed: the tick sets
            // the tooltip four times a second, and each update is a message to the tray host.
            if (m_pictureChanged)
                m_tray->setIcon(m_iconSet ? (m_icon ? toIcon(*m_icon) : QIcon()) : toIcon(m_storedPicture));
            m_pictureChanged = false;
            if (m_tray->toolTip() != m_tip)
                m_tray->setToolTip(m_tip);
            // With no tray host yet, Qt on X11 waits for one to appear; elsewhere the program
            // runs without the icon.
            if (message == Message::Add &&
                (QSystemTrayIcon::isSystemTrayAvailable() || QGuiApplication::platformName() == QLatin1String("xcb")))
                m_tray->show();
        }
        break;
    case Message::Delete:
        if (m_tray) {
            // Later: this may run inside one of the tray object's own signals.
            m_tray->hide();
            m_tray->deleteLater();
            m_tray = nullptr;
        }
        break;
    }
}

// Over XEmbed Qt reports a press, not the release, as Trigger, and the second press of a double
// click as DoubleClick alone. That second press is a click too, as the classic tray reports two
// releases around its double-click message: each click toggles, two quick clicks never lose one,
// and a double click has no action of its own. The context menu is
// ours: QSystemTrayIcon::setContextMenu would open it without the right-click handling, so the
// host has to report Context (XEmbed does; a StatusNotifierItem host does when the item exports no
// menu, though some hosts then offer no menu at all).
void TTrayIcon::activated(int reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        leftButtonUp();
        break;
    case QSystemTrayIcon::DoubleClick:
        leftButtonDoubleClick();
        leftButtonUp();
        break;
    case QSystemTrayIcon::Context:
        rightButtonUp(QCursor::pos());
        break;
    default:
        break;
    }
}

} // namespace platform
