// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Display.h"
#include "platform/ProgramName.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <cstdio>

#include <xcb/xcb.h>

namespace platform {

namespace {

// Picks the Qt platform before the toolkit starts and finds out whether a display can be reached.
// selectPlatform collects the facts from the environment and from probes, lets choosePlatform
// decide without side effects, and puts the result into QT_QPA_PLATFORM. displayProblem reads the
// same variable, so when called after selectPlatform it judges the platform just chosen. A
// start-up routine later unsets a variable written here, so that child processes do not inherit
// it.
bool x11Reachable() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // A failed xcb_connect still returns an object, with the failure kept as its error state, so
    // the null test alone would not find it. That object too is released by xcb_disconnect.
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

// Looks only for the socket's file and does not connect. A relative name is placed in the runtime
// folder: wayland-0 with XDG_RUNTIME_DIR=/run/user/1000 gives /run/user/1000/wayland-0.
bool waylandReachable() {
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty())
        return false;
    const QString path =
        QDir::isAbsolutePath(name) ? name : qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/') + name;
    return QFileInfo(path).exists();
}

// One matching file in the platforms subfolder of any plugin folder is enough; the file is not
// loaded.
bool waylandPluginInstalled() {
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : folders)
        if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("libqwayland*.so")}).isEmpty())
            return true;
    return false;
}

const QString WaylandNotice =
    QStringLiteral("this Wayland desktop does not let a program place its window, keep it above the others or keep "
                   "it off the taskbar: the window opens where the desktop puts it, Always on Top does nothing and "
                   "the window has a taskbar button");

// Becomes true only after selectPlatform has written the variable, which it does only when the
// user's setting was empty. A setting made by the user is therefore not removed.
bool g_restoreUnset = false;

// Run by the toolkit once it has read the setting.
void restorePlatformSetting() {
    if (g_restoreUnset)
        qunsetenv("QT_QPA_PLATFORM");
}

} // namespace

PlatformChoice choosePlatform(const PlatformFacts& facts) {
    if (!facts.requested.isEmpty()) {
        // Qt tries the listed platforms in order, so the first one decides about the notice:
        // "wayland;xcb" gives it, "xcb;wayland" does not.
        const QString first = facts.requested.section(QLatin1Char(';'), 0, 0);
        if (first.startsWith(QLatin1String("wayland")) && facts.wayland)
            return {QString(), WaylandNotice};
        return {};
    }
    if (facts.x11)
        return {QStringLiteral("xcb"), QString()};
    if (facts.wayland && facts.waylandPlugin)
        return {QStringLiteral("wayland"), WaylandNotice};
    return {};
}

void selectPlatform() {
    PlatformFacts facts;
    facts.requested = qEnvironmentVariable("QT_QPA_PLATFORM");
    facts.wayland = waylandReachable();
    // With a requested platform choosePlatform does not look at x11, so the connection attempt is
    // saved.
    facts.x11 = facts.requested.isEmpty() && !qEnvironmentVariableIsEmpty("DISPLAY") && x11Reachable();
    facts.waylandPlugin = facts.wayland && waylandPluginInstalled();
    const PlatformChoice choice = choosePlatform(facts);
    if (!choice.notice.isEmpty())
        std::fprintf(stderr, "%s: %s.\n", qPrintable(programName()), qPrintable(choice.notice));
    if (!choice.platform.isEmpty()) {
        qputenv("QT_QPA_PLATFORM", choice.platform.toLocal8Bit());
        g_restoreUnset = true;
        // Qt runs such routines while the application object is constructed, so the registration
        // has to come before that.
        qAddPreRoutine(&restorePlatformSetting);
    }
}

QString displayProblem() {
    // Qt's platform list, e.g. "wayland;xcb"; any platform that needs no display server is trusted.
    const QStringList platforms = qEnvironmentVariable("QT_QPA_PLATFORM").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // An empty list leaves the choice to Qt, so both kinds of display are considered.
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
    // One reachable display is enough. When both fail, the X display is the one reported, as its
    // check returns first.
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
