// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Empty when there is a display the program can show its window on; else one sentence saying
// why not. Asked before the toolkit starts, which would otherwise abort with a core dump.
QString displayProblem();

// What decides the toolkit's platform at start-up.
struct PlatformFacts {
    QString requested;          // QT_QPA_PLATFORM as the user set it
    bool x11 = false;           // an X display answers (XWayland included)
    bool wayland = false;       // a Wayland display is there
    bool waylandPlugin = false; // Qt's Wayland plugin is installed
};

struct PlatformChoice {
    QString platform; // for Qt; empty: the user's own setting, or Qt's own choice
    QString notice;   // to say once on standard error; empty: nothing to say
};

// The window's place, its stay-on-top and its state off the taskbar need X11 window management:
// X11 wherever an X display answers, Wayland only where there is none, the user's own choice
// always first.
PlatformChoice choosePlatform(const PlatformFacts& facts);

// Makes the choice for this process before the toolkit starts and says the notice. The programs
// started from ours keep the session's own setting.
void selectPlatform();

} // namespace platform
