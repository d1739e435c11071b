// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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

} // namespace platform
