// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Message boxes that never reach a screen: each is recorded and answered with the next queued
// answer, or with its default button when none is queued.

#include "platform/desktop/MessageBox.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class RecordingMessageBoxes : public platform::MessageBoxes {
public:
    using Shown = platform::MessageBox::Shown;

    Answer show(const QString& text, Icon icon, int buttons, int defaultButton, int escapeButton = 0) override;

    // The answer of the next box not yet answered.
    void setNextAnswer(Answer answer) { m_answers.append(answer); }
    // The boxes shown since the last take, oldest first.
    QList<Shown> takeShown();
    QStringList takeShownTexts();
    // Runs while each box is up, before it is answered, standing for what the nested loop of a
    // real box lets happen meanwhile (a tick, the end of a connection).
    void setWhileShown(std::function<void()> action) { m_whileShown = std::move(action); }
    // The boxes from now on go to `boxes` instead, unrecorded: the screen's, for a test of the
    // real box. None takes them back.
    void passOnTo(std::shared_ptr<platform::MessageBoxes> boxes) { m_passOn = std::move(boxes); }

private:
    QList<Answer> m_answers;
    QList<Shown> m_shown;
    std::function<void()> m_whileShown;
    std::shared_ptr<platform::MessageBoxes> m_passOn;
};
