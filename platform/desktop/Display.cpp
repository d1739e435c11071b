// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Display.h"

#include <QDir>
#include <QFileInfo>

#include <xcb/xcb.h>

namespace platform {

namespace {

bool x11Reachable() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

bool waylandReachable() {
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    const QString path =
        QDir::isAbsolutePath(name) ? name : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + name;
    return QFileInfo(path).exists();
}

} // namespace

QString displayProblem() {
    // Qt's platform list, e.g. "wayland;xcb"; any platform that needs no display server is trusted.
    const QStringList platforms = qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    bool x11 = platforms.isEmpty();
    bool wayland = platforms.isEmpty();
    for (const QString& platform : platforms) {
        if (platform.startsWith(QLatin1String("xcb")))
            x11 = true;
        else if (platform.startsWith(QLatin1String("wayland")))
            wayland = true;
        else
            return {};
    }
    if (wayland && waylandReachable())
        return {};
    const QString display = qEnvironmentVariable("DISPLAY");
    if (x11 && !display.isEmpty()) {
        if (x11Reachable())
            return {};
        return QStringLiteral("the X display %1 cannot be reached").arg(display);
    }
    if (wayland && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("the Wayland display %1 cannot be reached").arg(qEnvironmentVariable("WAYLAND_DISPLAY"));
    return QStringLiteral("there is no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set)");
}

} // namespace platform
