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

struct TestState {
    bool on = false;
    QList<MessageBox::Answer> answers;
    QList<MessageBox::Shown> shown;
    std::function<void()> whileShown;
};

TestState& testState() {
    static TestState state;
    return state;
}

QStringList& unansweredTexts() {
    static QStringList texts;
    return texts;
}

// Said where it stays readable: standard error now, a notification at the end.
void tellUnanswered(const QString& caption, const QString& text) {
    unansweredTexts().append(text);
    std::fprintf(stderr, "%s: %s: %s\n", qPrintable(programName()), qPrintable(caption), qPrintable(text));
    std::fflush(stderr);
}

MessageBox::Answer answerOf(int button) {
    switch (button) {
    case MessageBox::Ok:
        return MessageBox::Answer::Ok;
    case MessageBox::Cancel:
        return MessageBox::Answer::Cancel;
    case MessageBox::Yes:
        return MessageBox::Answer::Yes;
    case MessageBox::No:
        return MessageBox::Answer::No;
    default:
        return MessageBox::Answer::Closed;
    }
}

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

MessageBox::Answer MessageBox::show(const QString& text, Icon icon, int buttons, int defaultButton, int escapeButton) {
    if (endingBySignal()) {
        tellUnanswered(caption(icon), text);
        return answerOf(defaultButton);
    }
    TestState& state = testState();
    if (state.on) {
        state.shown.append({caption(icon), text, icon, buttons, defaultButton});
        if (state.whileShown)
            std::function<void()>(state.whileShown)();
        if (!state.answers.isEmpty())
            return state.answers.takeFirst();
        return answerOf(defaultButton);
    }

    // A window manager does not always give the focus back to a tool window when the box over
    // it goes, and the keyboard would be left on nothing.
    const QPointer<QWidget> owner = QApplication::activeWindow();
    const QPointer<QWidget> focus = owner ? owner->focusWidget() : nullptr;
    const auto giveFocusBack = qScopeGuard([&] {
        if (!owner || !owner->isVisible())
            return;
        owner->activateWindow();
        if (focus && focus->isVisible() && focus->window() == owner)
            focus->setFocus(Qt::ActiveWindowFocusReason);
    });
    QMessageBox box(qtIcon(icon), caption(icon), text, QMessageBox::NoButton, owner);
    struct Pair {
        int ours;
        QMessageBox::StandardButton qt;
    };
    const Pair pairs[] = {
        {Yes, QMessageBox::Yes}, {No, QMessageBox::No}, {Ok, QMessageBox::Ok}, {Cancel, QMessageBox::Cancel}};
    QList<QPair<QAbstractButton*, int>> made;
    for (const Pair& pair : pairs) {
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
    for (const auto& [button, ours] : made) {
        if (box.clickedButton() == button)
            return answerOf(ours);
    }
    // Closed by the signal's end of every event loop, before anyone read it.
    if (endingBySignal() && !box.clickedButton()) {
        tellUnanswered(caption(icon), text);
        return answerOf(defaultButton);
    }
    return Answer::Closed;
}

QStringList MessageBox::unanswered() {
    return unansweredTexts();
}

void notifyUnanswered() {
    const QStringList texts = unansweredTexts();
    if (texts.isEmpty() || !notificationServicePresent())
        return;
    Notification notification;
    notification.appName = Application::title();
    notification.summary = QStringLiteral("%1 could not say this in a window").arg(Application::title());
    notification.body = texts.join(QStringLiteral("\n\n"));
    notification.urgency = Urgency::Critical;
    sendNotification(notification);
}

void MessageBox::error(const QString& text) {
    show(text, Icon::Error, Ok, Ok, Ok);
}

void MessageBox::setTestMode(bool on) {
    testState() = TestState{};
    testState().on = on;
}

bool MessageBox::testMode() {
    return testState().on;
}

void MessageBox::setNextAnswer(Answer answer) {
    testState().answers.append(answer);
}

void MessageBox::setWhileShown(std::function<void()> action) {
    testState().whileShown = std::move(action);
}

QList<MessageBox::Shown> MessageBox::takeShown() {
    QList<Shown> shown;
    shown.swap(testState().shown);
    return shown;
}

QStringList MessageBox::takeShownTexts() {
    QStringList texts;
    for (const Shown& box : takeShown())
        texts.append(box.text);
    return texts;
}

} // namespace platform
