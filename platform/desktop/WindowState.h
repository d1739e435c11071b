// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace platform {

// Keeps a top-level window off the taskbar and the pager. On X11 this is the EWMH
// skip-taskbar state, which Qt does not set for tool windows by itself; elsewhere the tool
// window's own type has to do. Call it before each showing: a window manager drops the
// state when the window is hidden.
void keepOffTaskbar(QWidget* window);

} // namespace platform
