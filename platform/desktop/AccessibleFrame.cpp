// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/AccessibleFrame.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace platform {

namespace {

constexpr const char* FrameProperty = "konnaritReadAsFrame";

QAccessibleInterface* accessibleFrame(const QString&, QObject* object) {
    if (!object || !object->isWidgetType() || !object->property(FrameProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

} // namespace

void readAsFrame(QWidget* window) {
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFrame);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(FrameProperty, true);
}

} // namespace platform
