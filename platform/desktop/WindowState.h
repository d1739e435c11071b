// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// Keeps a top-level window off the taskbar and the pager. On X11 this is the EWMH
// skip-taskbar state, which Qt does not set for tool windows by itself; elsewhere the tool
// window's own type has to do. Call it before each showing: a window manager drops the
// state when the window is hidden.
void keepOffTaskbar(QWidget* window);

// Puts a top-level window above the others or back among them, in place. On X11 it goes
// through the window manager's own state message: a change of Qt's stay-on-top flag would
// make Qt rebuild the native window at its next showing, and the rebuilt one has lost the
// skip-taskbar state and the window's place in the tray host's eyes. keepOffTaskbar() sets
// it again before each showing, since the window manager drops it at a hide too.
void setStaysOnTop(QWidget* window, bool onTop);

// The margins the window manager's frame puts around the window's client area, known before
// the window is first shown: the window's own once it is framed; else, on X11, what the window
// manager answers for it unmapped (EWMH _NET_REQUEST_FRAME_EXTENTS); else those of the last
// window that was framed; else none (offscreen, or no window manager).
QMargins frameMargins(QWidget* window);

// Puts the window's frame at `outerTopLeft`, the client area inside the frame it will have, so
// that it opens at the same place at every showing, the first one too.
void placeFrame(QWidget* window, const QPoint& outerTopLeft);

// Where a frame of `outer` size placed at `outerTopLeft` is whole on `area`: that place where
// it is, else the nearest one that is (the top left corner where the frame is larger).
QPoint placeWithin(const QRect& area, const QPoint& outerTopLeft, const QSize& outer);

// Puts the window's frame at `outerTopLeft`, or as near it as keeps the frame whole on the
// screen's free area there (a large scale makes a designed place fall off a small screen).
void placeFrameOnScreen(QWidget* window, const QPoint& outerTopLeft);

// Moves a window whose frame is not whole on the screen's free area as little as makes it so;
// one that is stays where it is.
void keepFrameOnScreen(QWidget* window);

// Centres the window, frame and all, on its screen.
void centreOnScreen(QWidget* window);

// A window of fixed size: the window manager is told it cannot be resized or maximized (no
// maximize button, no resize handles), as well as its fixed size.
void keepFixedSize(QWidget* window);

} // namespace platform
