// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform {

// The toolkit's standard modal message box. Every box of the program goes through here, so
// tests can answer boxes without a screen and see what was shown.
class MessageBox {
public:
    enum class Icon { Error, Information, Warning, Confirmation };
    enum Button { Ok = 1, Cancel = 2, Yes = 4, No = 8 };
    enum class Answer { Ok, Cancel, Yes, No, Closed };

    struct Shown {
        QString caption;
        QString text;
        Icon icon;
        int buttons = 0;
        int defaultButton = 0;
    };

    // The standard caption of a box with this icon: "Error", "Information", "Warning", "Confirm".
    static QString caption(Icon icon);

    // Shows a modal box and waits for the answer. `defaultButton` is the one Enter presses,
    // `escapeButton` the one Escape answers (Closed when 0). The window that was active before
    // gets the keyboard focus back, on the control that had it.
    static Answer show(const QString& text, Icon icon, int buttons, int defaultButton, int escapeButton = 0);

    // Error box with one OK button.
    static void error(const QString& text);

    // Once a termination signal ends the program (a logout), nobody may be there to answer: a
    // box is then not put on screen, and one that was up is closed unanswered. Its text goes to
    // standard error at once, and is kept for notifyUnanswered(); show() gives the default answer.
    static QStringList unanswered();

    // Test seam. Once enabled, no box is put on screen: each is recorded and answered with the
    // next queued answer, or with its default button when none is queued.
    static void setTestMode(bool on);
    static bool testMode();
    static void setNextAnswer(Answer answer);
    static QList<Shown> takeShown();
    static QStringList takeShownTexts();
    // Test mode: runs while each box is up, before it is answered, standing for what the
    // nested loop of a real box lets happen meanwhile (a tick, the end of a connection).
    static void setWhileShown(std::function<void()> action);
};

// One desktop notification with the texts of the boxes nobody could answer, where a notification
// service is on the session bus; nothing when there were none. For the end of the program.
void notifyUnanswered();

} // namespace platform
