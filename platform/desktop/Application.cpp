// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/Application.h"

#include <QCoreApplication>

namespace platform {

namespace {
// Keeps the application's title and help file name in two process-wide strings, each empty until
// its setter has run.
QString g_title;
QString g_helpFile;
} // namespace

void Application::setTitle(const QString& title) {
    g_title = title;
    // Qt's own application name follows the title from here on.
    QCoreApplication::setApplicationName(title);
}

QString Application::title() {
    return g_title;
}

void Application::setHelpFile(const QString& helpFile) {
    g_helpFile = helpFile;
}

QString Application::helpFile() {
    return g_helpFile;
}

} // namespace platform
