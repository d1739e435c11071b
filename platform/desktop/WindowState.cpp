// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/WindowState.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QRect>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

namespace {

xcb_connection_t* x11Connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The native window as it is now (QWidget::winId() keeps the first one Qt made).
xcb_window_t nativeWindow(QWidget* window) {
    QWindow* handle = window->windowHandle();
    return handle ? xcb_window_t(handle->winId()) : xcb_window_t(window->winId());
}

bool mapped(QWidget* window) {
    return window->windowHandle() && window->windowHandle()->isVisible();
}

// EWMH _NET_WM_STATE client message to the window manager: 1 adds, 0 removes.
void sendState(xcb_connection_t* connection, xcb_window_t id, bool add, xcb_atom_t first, xcb_atom_t second) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = internAtom(connection, "_NET_WM_STATE");
    event.data.data32[0] = add ? 1 : 0;
    event.data.data32[1] = first;
    event.data.data32[2] = second;
    event.data.data32[3] = 1;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// Before mapping, the property itself, keeping what is in it: Qt adds its own states when it maps.
void editStateProperty(xcb_connection_t* connection, xcb_window_t id, const QList<xcb_atom_t>& add,
                       const QList<xcb_atom_t>& remove) {
    const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
    QList<xcb_atom_t> atoms;
    const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms = QList<xcb_atom_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    for (xcb_atom_t atom : remove)
        atoms.removeAll(atom);
    for (xcb_atom_t atom : add)
        if (atom != XCB_ATOM_NONE && !atoms.contains(atom))
            atoms.append(atom);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()),
                        atoms.constData());
}

// The 32-bit values of a window's property of that type; empty when it has none.
QList<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t id, xcb_atom_t property, xcb_atom_t type) {
    QList<std::uint32_t> values;
    const auto cookie = xcb_get_property(connection, 0, id, property, type, 0, 1024);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == type) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values = QList<std::uint32_t>(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return values;
}

bool windowManagerSupports(xcb_connection_t* connection, xcb_atom_t atom) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return cardinals(connection, screen->root, internAtom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM).contains(atom);
}

// _NET_FRAME_EXTENTS: left, right, top, bottom.
std::optional<QMargins> frameExtents(xcb_connection_t* connection, xcb_window_t id) {
    const QList<std::uint32_t> extents =
        cardinals(connection, id, internAtom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    if (extents.size() != 4)
        return std::nullopt;
    return QMargins(int(extents.at(0)), int(extents.at(2)), int(extents.at(1)), int(extents.at(3)));
}

// What the window manager answers for an unmapped window; it sets the property at once.
std::optional<QMargins> requestFrameExtents(xcb_connection_t* connection, xcb_window_t id) {
    if (std::optional<QMargins> known = frameExtents(connection, id))
        return known;
    const xcb_atom_t request = internAtom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE || !windowManagerSupports(connection, request))
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = request;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 500) {
        if (std::optional<QMargins> answered = frameExtents(connection, id))
            return answered;
        QThread::msleep(5);
    }
    return std::nullopt;
}

// The frame of the last window that was framed: the program's windows share their frame style.
std::optional<QMargins>& lastFrame() {
    static std::optional<QMargins> margins;
    return margins;
}

} // namespace

QMargins frameMargins(QWidget* window) {
    window = window->window();
    if (QWindow* handle = window->windowHandle(); handle && handle->isVisible() && !handle->frameMargins().isNull())
        return *(lastFrame() = handle->frameMargins());
    if (xcb_connection_t* connection = x11Connection()) {
        window->winId(); // the native window, unmapped, for the window manager to measure
        if (std::optional<QMargins> answered = requestFrameExtents(connection, nativeWindow(window)))
            return *(lastFrame() = answered);
    }
    return lastFrame().value_or(QMargins());
}

void placeFrame(QWidget* window, const QPoint& outerTopLeft) {
    const QMargins frame = frameMargins(window);
    // The client area's own place, which the window manager keeps: a move() of a window whose
    // frame Qt does not know yet would place the client there the first time and the frame after.
    window->setGeometry(QRect(outerTopLeft + QPoint(frame.left(), frame.top()), window->size()));
}

QPoint placeWithin(const QRect& area, const QPoint& outerTopLeft, const QSize& outer) {
    if (area.isEmpty() || area.contains(QRect(outerTopLeft, outer)))
        return outerTopLeft;
    const auto within = [](int at, int size, int first, int room) {
        return size >= room ? first : std::clamp(at, first, first + room - size);
    };
    return {within(outerTopLeft.x(), outer.width(), area.x(), area.width()),
            within(outerTopLeft.y(), outer.height(), area.y(), area.height())};
}

namespace {

// The free area of the screen at `point`, else of the window's own screen; empty when none is known.
QRect freeArea(const QWidget* window, const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (!screen)
        screen = window->screen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void placeFrameOnScreen(QWidget* window, const QPoint& outerTopLeft) {
    const QSize outer = window->size().grownBy(frameMargins(window));
    placeFrame(window, placeWithin(freeArea(window, outerTopLeft), outerTopLeft, outer));
}

void keepFrameOnScreen(QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QPoint placed = placeWithin(freeArea(window, frame.topLeft()), frame.topLeft(), frame.size());
    if (placed != frame.topLeft())
        placeFrame(window, placed);
}

void centreOnScreen(QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    const QSize outer = window->size().grownBy(frameMargins(window));
    placeFrame(window,
               QPoint(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2));
}

void keepFixedSize(QWidget* window) {
    window->setFixedSize(window->size());
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    // Motif hints, which window managers read for the buttons and handles they offer: moving and
    // closing only; a border, the title and its menu. Qt's own offer resizing.
    enum : std::uint32_t { Functions = 1, Decorations = 2, Move = 4, Close = 32, Border = 2, Title = 8, Menu = 16 };
    const std::uint32_t hints[5] = {Functions | Decorations, Move | Close, Border | Title | Menu, 0, 0};
    const xcb_atom_t motif = internAtom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, nativeWindow(window), motif, motif, 32, 5, hints);
    xcb_flush(connection);
}

void keepOffTaskbar(QWidget* window) {
    xcb_connection_t* connection = window ? x11Connection() : nullptr;
    if (!connection)
        return;
    const xcb_window_t id = nativeWindow(window);
    const xcb_atom_t skipTaskbar = internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = internAtom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (mapped(window)) {
        sendState(connection, id, true, skipTaskbar, skipPager);
    } else {
        const QList<xcb_atom_t> above = {internAtom(connection, "_NET_WM_STATE_ABOVE"),
                                         internAtom(connection, "_NET_WM_STATE_STAYS_ON_TOP")};
        const bool onTop = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        editStateProperty(connection, id,
                          QList<xcb_atom_t>{skipTaskbar, skipPager} + (onTop ? above : QList<xcb_atom_t>{}),
                          onTop ? QList<xcb_atom_t>{} : above);
    }
    xcb_flush(connection);
}

void setStaysOnTop(QWidget* window, bool onTop) {
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    window->overrideWindowFlags(flags);
    xcb_connection_t* connection = x11Connection();
    if (!connection) {
        if (QWindow* handle = window->windowHandle())
            handle->setFlags(flags);
        return;
    }
    // Qt's own flags stay as they were, so it never rebuilds the window for this.
    if (mapped(window)) {
        sendState(connection, nativeWindow(window), onTop, internAtom(connection, "_NET_WM_STATE_ABOVE"),
                  internAtom(connection, "_NET_WM_STATE_STAYS_ON_TOP"));
        xcb_flush(connection);
    }
}

} // namespace platform
