// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/TrayIcon.h"

#include "platform/desktop/Guard.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/StoredPicture.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace platform {

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Whether Qt's tray icon is a StatusNotifierItem: Qt decides it once, at its first tray icon,
// by the same question (a watcher with a host registered on the session bus).
bool statusNotifierTray() {
    static const bool sni = [] {
        // Without a session named, asking for one would start a bus of its own on the X display.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected() || !bus.interface()->isServiceRegistered(WatcherService))
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(
            WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        get.setAutoStartService(false);
        const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().first().value<QDBusVariant>().variant().toBool();
    }();
    return sni;
}

// The X window Qt embeds in the XEmbed tray host.
xcb_window_t xembedWindow() {
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget* window : windows)
        if (window->inherits("QSystemTrayIconSys") && window->windowHandle())
            return xcb_window_t(window->windowHandle()->winId());
    return XCB_WINDOW_NONE;
}

// The first MaxTipLength characters; a character outside the BMP counts once and is never split.
QString cutLine(const QString& tip) {
    qsizetype end = 0;
    for (int count = 0; end < tip.size() && count < TTrayIcon::MaxTipLength; ++count) {
        const bool pair = tip.at(end).isHighSurrogate() && end + 1 < tip.size() && tip.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return end == tip.size() ? tip : tip.left(end);
}

// Each line cut on its own: a line added below the design's one-line tip leaves that line whole.
QString cutTip(const QString& tip) {
    if (!tip.contains(QLatin1Char('\n')))
        return cutLine(tip);
    QStringList lines = tip.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = cutLine(line);
    return lines.join(QLatin1Char('\n'));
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

TTrayIcon::TTrayIcon(QObject* parent) : TTrayIcon(Hooks{}, parent) {}

TTrayIcon::TTrayIcon(Hooks hooks, QObject* parent)
    : QObject(parent), m_boxes(screenMessageBoxes()), m_hooks(std::move(hooks)), m_storedPicture(storedTrayPicture()) {}

void TTrayIcon::setMessageBoxes(std::shared_ptr<MessageBoxes> boxes) {
    if (boxes)
        m_boxes = std::move(boxes);
}

TTrayIcon::~TTrayIcon() {
    if (m_watching && qApp)
        qApp->removeNativeEventFilter(this);
    setActive(false);
    DestroyIcon(m_icon);
}

void TTrayIcon::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        watchHosts();
        hostChanged();
    }
    notify(active ? Message::Add : Message::Delete);
    if (active && m_tip.isEmpty()) {
        // The host may not take a tooltip together with the icon's first appearance: send it
        // once more from the event loop, whatever it is by then.
        QMetaObject::invokeMethod(
            this, [this] { guarded(m_boxes, [this] { setToolTip(m_tip); }); }, Qt::QueuedConnection);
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

bool TTrayIcon::showMessage(const QString& title, const QString& text, bool critical) {
    // Without a host the toolkit takes the message and shows it nowhere: not shown, it is not told.
    if (!m_tray || !m_hostPresent)
        return false;
    m_tray->showMessage(title, text, critical ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information);
    return true;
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

void TTrayIcon::setPopupMenu(QMenu* menu) {
    m_menu = menu;
    if (m_tray && statusNotifierTray())
        m_tray->setContextMenu(menu);
}

void TTrayIcon::hostChanged() {
    m_hostPresent = m_hooks.hostQuery ? m_hooks.hostQuery() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::watchHosts() {
    if (m_watching || !qApp)
        return;
    m_watching = true;
    if (statusNotifierTray()) {
        auto* watcher = new QDBusServiceWatcher(WatcherService, QDBusConnection::sessionBus(),
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this] { guarded(m_boxes, [this] { hostChanged(); }); });
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            QDBusConnection::sessionBus().connect(WatcherService, WatcherPath, WatcherService, QLatin1String(signal),
                                                  this, SLOT(hostNotice()));
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection =
            x11 && QGuiApplication::platformName() == QLatin1String("xcb") ? x11->connection() : nullptr) {
        const char name[] = "MANAGER";
        const auto cookie = xcb_intern_atom(connection, 0, sizeof name - 1, name);
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr)) {
            m_managerAtom = reply->atom;
            std::free(reply);
        }
        const char input[] = "XInputExtension";
        const auto query = xcb_query_extension(connection, sizeof input - 1, input);
        if (xcb_query_extension_reply_t* reply = xcb_query_extension_reply(connection, query, nullptr)) {
            m_inputOpcode = reply->present ? reply->major_opcode : 0;
            std::free(reply);
        }
        qApp->installNativeEventFilter(this);
    }
}

void TTrayIcon::hostNotice() {
    guarded(m_boxes, [this] { hostChanged(); });
}

// A modal window of ours blocks the input of every other window, the one Qt embeds in the XEmbed
// tray host included; the tray has to answer all the same, so its buttons are taken here first
// while a modal window is open. They are acted on from the event loop, as Qt would.
bool TTrayIcon::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    // An XEmbed tray host announces itself with MANAGER on the root window; one that goes away
    // destroys its window, which Qt watches for its own icon. Asked again once Qt has seen it too.
    const bool trayAppeared = type == XCB_CLIENT_MESSAGE && m_managerAtom != XCB_ATOM_NONE &&
                              reinterpret_cast<const xcb_client_message_event_t*>(event)->type == m_managerAtom &&
                              !statusNotifierTray();
    if (trayAppeared || (type == XCB_DESTROY_NOTIFY && m_hostPresent && !statusNotifierTray())) {
        QMetaObject::invokeMethod(this, &TTrayIcon::hostNotice, Qt::QueuedConnection);
        return false;
    }
    if (!m_tray || !QGuiApplication::modalWindow())
        return false;
    // Qt takes the mouse through XInput 2 where the server has it, else as core events.
    xcb_window_t window = XCB_WINDOW_NONE;
    std::uint32_t buttonNumber = 0;
    std::uint32_t time = 0;
    bool press = false;
    if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
        const auto* button = reinterpret_cast<const xcb_button_press_event_t*>(event);
        window = button->event;
        buttonNumber = button->detail;
        time = button->time;
        press = type == XCB_BUTTON_PRESS;
    } else if (type == XCB_GE_GENERIC && m_inputOpcode != 0) {
        const auto* button = reinterpret_cast<const xcb_input_button_press_event_t*>(event);
        if (button->extension != m_inputOpcode ||
            (button->event_type != XCB_INPUT_BUTTON_PRESS && button->event_type != XCB_INPUT_BUTTON_RELEASE))
            return false;
        window = button->event;
        buttonNumber = button->detail;
        time = button->time;
        press = button->event_type == XCB_INPUT_BUTTON_PRESS;
    } else {
        return false;
    }
    if (window == XCB_WINDOW_NONE || window != xembedWindow())
        return false;
    // The master pointer and the device under it both report one press.
    const bool again = press && time == m_lastPressTime && buttonNumber == m_lastPressButton;
    if (press) {
        m_lastPressTime = time;
        m_lastPressButton = buttonNumber;
    }
    if (again)
        return true;
    if (press) {
        int reason = -1;
        if (buttonNumber == 1) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            const bool second = now - m_lastPress < QGuiApplication::styleHints()->mouseDoubleClickInterval();
            m_lastPress = second ? 0 : now;
            reason = second ? QSystemTrayIcon::DoubleClick : QSystemTrayIcon::Trigger;
        } else if (buttonNumber == 3) {
            reason = QSystemTrayIcon::Context;
        }
        if (reason >= 0)
            QMetaObject::invokeMethod(
                this, [this, reason] { guarded(m_boxes, [this, reason] { activated(reason); }); },
                Qt::QueuedConnection);
    }
    return true;
}

void TTrayIcon::notify(Message message) {
    if (m_hooks.observer)
        m_hooks.observer(Notification{message, m_icon, m_tip});
    switch (message) {
    case Message::Add:
        m_tray = new QSystemTrayIcon(this);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            guarded(m_boxes, [this, reason] { activated(reason); });
        });
        if (m_menu && statusNotifierTray())
            m_tray->setContextMenu(m_menu);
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
// and a double click has no action of its own. On the XEmbed tray the context menu is ours:
// QSystemTrayIcon::setContextMenu would open it there without the right-click handling. A
// StatusNotifierItem host gets the menu exported and shows it itself (some show nothing else).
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
