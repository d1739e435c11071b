// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// What every message box of the program is made of: the toolkit's icons, buttons and captions.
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
    // What pressing `button` answers: Closed for no button.
    static Answer answerOf(int button);
};

// Where the boxes a window or a widget shows go. The program hands every window the screen's
// (screenMessageBoxes()); a test hands in a double that answers them without a screen.
class MessageBoxes {
public:
    using Icon = MessageBox::Icon;
    using Answer = MessageBox::Answer;

    virtual ~MessageBoxes() = default;

    // Shows a modal box and waits for the answer. `defaultButton` is the one Enter presses,
    // `escapeButton` the one Escape answers (Closed when 0).
    virtual Answer show(const QString& text, Icon icon, int buttons, int defaultButton, int escapeButton = 0) = 0;

    // Error box with one OK button.
    void error(const QString& text);
};

// The toolkit's standard modal message box, on the screen. The window that was active before
// gets the keyboard focus back, on the control that had it.
class ScreenMessageBoxes final : public MessageBoxes {
public:
    // Once a termination signal ends the program (a logout), nobody may be there to answer: a
    // box is then not put on screen, and one that was up is closed unanswered. Its text goes to
    // standard error at once, and is kept for unanswered(); show() gives the default answer.
    Answer show(const QString& text, Icon icon, int buttons, int defaultButton, int escapeButton = 0) override;

    QStringList unanswered() const { return m_unanswered; }

private:
    void tellUnanswered(const QString& caption, const QString& text);

    QStringList m_unanswered;
};

// The program's boxes on the screen: one for the process, so that what nobody could answer is
// gathered in one place for notifyUnanswered().
std::shared_ptr<ScreenMessageBoxes> screenMessageBoxes();

// One desktop notification with the texts of the program's boxes nobody could answer, where a
// notification service is on the session bus; nothing when there were none. For the end of the
// program.
void notifyUnanswered();

} // namespace platform
