// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/RecordingMessageBoxes.h"

using platform::MessageBox;

MessageBox::Answer RecordingMessageBoxes::show(const QString& text, Icon icon, int buttons, int defaultButton,
                                               int escapeButton) {
    if (m_passOn)
        return m_passOn->show(text, icon, buttons, defaultButton, escapeButton);
    // Recorded before the action runs, so an action that calls takeShown() already finds this box.
    m_shown.append({MessageBox::caption(icon), text, icon, buttons, defaultButton});
    // A copy: the action may set another one, or none, while it runs.
    if (const std::function<void()> action = m_whileShown)
        action();
    // Looked at only after the action, so an answer the action queues can still serve this box.
    // With one answer queued, a second box gets its default button.
    if (!m_answers.isEmpty())
        return m_answers.takeFirst();
    return MessageBox::answerOf(defaultButton);
}

QList<RecordingMessageBoxes::Shown> RecordingMessageBoxes::takeShown() {
    QList<Shown> shown;
    shown.swap(m_shown);
    return shown;
}

QStringList RecordingMessageBoxes::takeShownTexts() {
    QStringList texts;
    // This empties the record too: a takeShown() afterwards no longer returns these boxes.
    for (const Shown& box : takeShown())
        texts.append(box.text);
    return texts;
}
