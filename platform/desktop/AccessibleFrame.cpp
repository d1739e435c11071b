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
    // Some Qt versions make a window's interface as soon as its title is set, before this call,
    // and keep it: drop one made so, and the next question asks the factory above.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(window);
        made && made->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace platform
