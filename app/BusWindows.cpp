// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/BusWindows.h"

#include "forms/MainMon.h"
#include "platform/desktop/Guard.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

void BusWindows::show() {
    platform::guarded(m_form.services().boxes, [this] { m_form.bringToFront(); });
}

void BusWindows::toggle() {
    platform::guarded(m_form.services().boxes, [this] { m_form.Reduced1Click(); });
}

bool BusWindows::showHistory() {
    if (!m_form.History1->isEnabled() || QApplication::activeModalWidget())
        return false;
    // Later, from the event loop: the history window runs a loop of its own, and the caller
    // must have its answer first.
    TForm1* form = &m_form;
    QTimer::singleShot(0, form,
                       [form] { platform::guarded(form->services().boxes, [form] { form->History1Click(); }); });
    return true;
}
