// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The notification-area icon, with the behaviour of the classic shell call: one icon per
// component, added when it becomes active, modified whenever its picture or tooltip is set,
// deleted when it goes. It runs over QSystemTrayIcon; every add, modify and delete goes
// through one function that tests can observe.

#include "platform/desktop/Icon.h"

#include <QImage>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace platform {

class TTrayIcon : public QObject {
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

    static constexpr int MaxTipLength = 62;

    explicit TTrayIcon(QObject* parent = nullptr);
    ~TTrayIcon() override;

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
    // Cut to 62 characters; sent again even when unchanged.
    void setToolTip(const QString& tip);

    void setPopupMenu(QMenu* menu) { m_menu = menu; }
    QMenu* popupMenu() const { return m_menu; }

    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(QPoint)> OnRightClick;

    // The mouse messages of the notification area, as the tray host reports them.
    void leftButtonUp();
    void leftButtonDoubleClick();
    void rightButtonUp(QPoint cursor);

    // Test seam: sees every add, modify and delete.
    static void setObserver(Observer observer);

    // The Qt tray object, for end-to-end checks; null while inactive.
    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }

private:
    void notify(Message message);
    void activated(int reason);

    bool m_active = false;
    HICON m_icon = nullptr;
    bool m_iconSet = false;       // false: the stored picture shows
    bool m_pictureChanged = true; // not yet handed to the tray host
    QImage m_storedPicture;
    QString m_tip;
    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace platform
