// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/MessageBox.h"

#include "platform/ProgramName.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Notification.h"
#include "platform/desktop/Signals.h"

#include <QApplication>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <cstdio>

namespace platform {

namespace {

// Shows modal message boxes through Qt and collects the texts of those nobody could answer because
// a termination signal is ending the program. show() turns the icon and button flags into a
// QMessageBox, waits in the box's event loop and turns the clicked button back into an Answer. If
// the signal came before or during that wait, the text goes through tellUnanswered() and the
// default button's answer is returned. The texts gather in the one object screenMessageBoxes()
// hands out, and notifyUnanswered() joins them into one notification, so a box shown after that
// call is not in it.
QMessageBox::Icon qtIcon(MessageBox::Icon icon) {
    switch (icon) {
    case MessageBox::Icon::Error:
        return QMessageBox::Critical;
    case MessageBox::Icon::Information:
        return QMessageBox::Information;
    case MessageBox::Icon::Warning:
        return QMessageBox::Warning;
    case MessageBox::Icon::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString MessageBox::caption(Icon icon) {
    switch (icon) {
    case Icon::Error:
        return QStringLiteral("Error");
    case Icon::Information:
        return QStringLiteral("Information");
    case Icon::Warning:
        return QStringLiteral("Warning");
    case Icon::Confirmation:
        return QStringLiteral("Confirm");
    }
    return {};
}

MessageBox::Answer MessageBox::answerOf(int button) {
    switch (button) {
    case Ok:
        return Answer::Ok;
    case Cancel:
        return Answer::Cancel;
    case Yes:
        return Answer::Yes;
    case No:
        return Answer::No;
    // Takes a single flag: 0 and a combination such as Ok | Cancel (3) match no case and give
    // Closed.
    default:
        return Answer::Closed;
    }
}

void MessageBoxes::error(const QString& text) {
    show(text, Icon::Error, MessageBox::Ok, MessageBox::Ok, MessageBox::Ok);
}

// Said where it stays readable: standard error now, a notification at the end.
void ScreenMessageBoxes::tellUnanswered(const QString& caption, const QString& text) {
    m_unanswered.append(text);
    std::fprintf(stderr, "%s: %s: %s\n", qPrintable(programName()), qPrintable(caption), qPrintable(text));
    std::fflush(stderr);
}

MessageBox::Answer ScreenMessageBoxes::show(const QString& text, Icon icon, int buttons, int defaultButton,
                                            int escapeButton) {
    const QString caption = MessageBox::caption(icon);
    // Tested before a box is made: the timer in Signals.cpp ends every event loop again each 100
    // ms, so a box opened now would vanish unread.
    if (endingBySignal()) {
        tellUnanswered(caption, text);
        return MessageBox::answerOf(defaultButton);
    }

    // A window manager does not always give the focus back to a tool window when the box over
    // it goes, and the keyboard would be left on nothing.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    const QPointer<QWidget> focus = owner ? owner->focusWidget() : nullptr;
    // Declared before the box, so on each return below it runs after the box is destroyed. The
    // QPointers turn null if the window or control is deleted while the box waits.
    const auto giveFocusBack = qScopeGuard([&] {
        if (!owner || !owner->isVisible())
            return;
        owner->activateWindow();
        if (focus && focus->isVisible() && focus->window() == owner)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    });
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, owner);
    struct Pair {
        int ours;
        QMessageBox::StandardButton qt;
    };
    const Pair pairs[] = {{MessageBox::Yes, QMessageBox::Yes},
                          {MessageBox::No, QMessageBox::No},
                          {MessageBox::Ok, QMessageBox::Ok},
                          {MessageBox::Cancel, QMessageBox::Cancel}};
    QList<QPair<QAbstractButton*, int>> made;
    for (const Pair& pair : pairs) {
        // With buttons = 12 (Yes 4 | No 8), 12 & 4 and 12 & 8 are non-zero and make two buttons;
        // 12 & 1 and 12 & 2 are 0 and are skipped.
        if (!(buttons & pair.ours))
            continue;
        QPushButton* button = box.addButton(pair.qt);
        made.append({button, pair.ours});
        if (pair.ours == defaultButton)
            box.setDefaultButton(button);
        if (pair.ours == escapeButton)
            box.setEscapeButton(button);
    }
    box.exec();
    // Matched by pointer while the box, which owns the buttons, still exists.
    for (const auto& [button, ours] : made) {
        if (box.clickedButton() == button)
            return MessageBox::answerOf(ours);
    }
    // Closed by the signal's end of every event loop, before anyone read it.
    if (endingBySignal() && !box.clickedButton()) {
        // A button clicked before the signal closed the box has already been returned above, so an
        // answered text is not recorded.
        tellUnanswered(caption, text);
        return MessageBox::answerOf(defaultButton);
    }
    return Answer::Closed;
}

std::shared_ptr<ScreenMessageBoxes> screenMessageBoxes() {
    // The static pointer keeps the object, and the texts in it, until the process exits, even when
    // every window has dropped its copy.
    static const auto boxes = std::make_shared<ScreenMessageBoxes>();
    return boxes;
}

void notifyUnanswered() {
    const QStringList texts = screenMessageBoxes()->unanswered();
    if (texts.isEmpty() || !notificationServicePresent())
        return;
    Notification notification;
    notification.appName = Application::title();
    notification.summary = QStringLiteral("%1 could not say this in a window").arg(Application::title());
    notification.body = texts.join(QStringLiteral("\n\n"));
    notification.urgency = Urgency::Critical;
    sendNotification(notification);
}

} // namespace platform
