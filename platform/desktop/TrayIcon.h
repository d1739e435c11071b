// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The notification-area icon, with the behaviour of the classic shell call: one icon per
// component, added when it becomes active, modified whenever its picture or tooltip is set,
// deleted when it goes. It runs over QSystemTrayIcon; every add, modify and delete goes
// through one function, which its owner can observe.

#include "platform/desktop/Icon.h"

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace platform {

class MessageBoxes;

class TTrayIcon : public QObject, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    enum class Message { Add, Modify, Delete };
    // What one notification call carried.
    struct Notification {
        Message message;
        HICON icon;
        QString tip;
    };
    using Observer = std::function<void(const Notification&)>;

    // What the owner gives the icon of the desktop around it.
    struct Hooks {
        // Whether a tray host shows icons now; empty: the toolkit's answer.
        std::function<bool()> hostQuery;
        // Sees every add, modify and delete; empty: nobody does.
        Observer observer;
    };

    static constexpr int MaxTipLength = 62;

    explicit TTrayIcon(QObject* parent = nullptr);
    explicit TTrayIcon(Hooks hooks, QObject* parent = nullptr);
    ~TTrayIcon() override;

    // Where the errors of the icon's own handlers are shown: the screen's boxes unless the window
    // that owns the icon gives its own.
    void setMessageBoxes(std::shared_ptr<MessageBoxes> boxes);

    bool active() const { return m_active; }
    void setActive(bool active);

    // The picture: the stored start-up picture until the first setIcon. The component owns
    // the handle from then on and destroys it when the next one replaces it, or when it goes.
    HICON icon() const { return m_icon; }
    void setIcon(HICON icon);
    // The stored start-up picture, a copy the component owns (storedTrayPicture() unless set);
    // sends Modify while active.
    void setStoredPicture(const QImage& picture);

    QString toolTip() const { return m_tip; }
    // Cut to 62 characters a line; sent again even when unchanged.
    void setToolTip(const QString& tip);

    // A message shown at the icon by the tray host or by the toolkit's own balloon; false while
    // the icon is not active or no tray host shows it (hostPresent).
    bool showMessage(const QString& title, const QString& text, bool critical);

    // On a StatusNotifierItem host the menu is exported to the host as well (dbusmenu), which
    // shows it itself; on the XEmbed tray it opens on the right-click handling below.
    void setPopupMenu(QMenu* menu);
    QMenu* popupMenu() const { return m_menu; }

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(QPoint)> OnRightClick;

    // The mouse messages of the notification area, as the tray host reports them.
    void leftButtonUp();
    void leftButtonDoubleClick();
    void rightButtonUp(QPoint cursor);

    // Whether a tray host shows the icon now, so that a hidden window can be shown again from it.
    // Kept current from the desktop's own notices, never asked for on the way.
    bool hostPresent() const { return m_hostPresent; }
    // A tray host came or went, as the desktop reports it: asks again whether one is there.
    void hostChanged();

    // The Qt tray object, for end-to-end checks; null while inactive.
    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }

private Q_SLOTS:
    void hostNotice();

private:
    void notify(Message message);
    void activated(int reason);
    void watchHosts();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::shared_ptr<MessageBoxes> m_boxes;
    Hooks m_hooks;
    bool m_active = false;
    HICON m_icon = nullptr;
    bool m_iconSet = false;       // false: the stored picture shows
    bool m_pictureChanged = true; // not yet handed to the tray host
    QImage m_storedPicture;
    QString m_tip;
    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
    bool m_hostPresent = false;
    bool m_watching = false;
    std::uint32_t m_managerAtom = 0;
    std::uint8_t m_inputOpcode = 0; // of XInput, which carries Qt's mouse events on X11
    qint64 m_lastPress = 0;         // of the left button while a modal window is open, for double clicks
    std::uint32_t m_lastPressTime = 0;
    std::uint32_t m_lastPressButton = 0;
};

} // namespace platform
