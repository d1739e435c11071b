// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stands in for the resource library as the source of the tray's pictures (a window's
// `MonitorServices::iconSource`): remembers every name asked for, and hands out the library's own
// picture, counted so that a test sees how many are still alive, or none. For the tests that link
// the windows, which link the library.

#include "dll_res/GetIcon.h"
#include "platform/desktop/Icon.h"

#include <QString>
#include <QStringList>

struct IconLog {
    static QStringList& names() {
        static QStringList list;
        return list;
    }
    static int& created() {
        static int n = 0;
        return n;
    }
    static platform::HICON real(const char* name) {
        names().append(QString::fromLatin1(name));
        platform::HICON icon = GetIcon(name);
        if (icon)
            ++created();
        return icon;
    }
    static platform::HICON none(const char* name) {
        names().append(QString::fromLatin1(name));
        return nullptr;
    }
    static int alive() { return created() - platform::destroyedIconCount(); }
};
