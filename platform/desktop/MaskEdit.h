// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A line edit with the toolkit's edit mask, for fixed forms such as a time "!00:00:00;1;*":
// "0" is a digit place that must be filled, "9" one that may stay blank, ":" and "/" stand for
// the locale's time and date separators, "\" makes the next character a literal, and any other
// character is a literal. After the first ";" a "1" (or "0") says whether the text read keeps
// the literals; after the second ";" comes the character shown in unfilled places. A leading
// "!" is accepted and changes nothing for a mask of fixed places.
//
// The text read has a blank in each unfilled place, so it always has the mask's length. When
// the focus moves to another control of the window after the user has changed the text and
// left required places unfilled, the edit beeps, keeps the focus and reports InvalidInputError
// through the standard error box. Escape undoes the changes made since the edit got the focus.

#include "platform/Errors.h"

#include <QLineEdit>
#include <QList>

#include <memory>

namespace platform {

class MessageBoxes;

class InvalidInputError : public Error {
public:
    using Error::Error;
};

class TMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TMaskEdit(QWidget* parent = nullptr);
    ~TMaskEdit() override;

    // Where the refused leave's error box is shown: the screen's boxes unless the window that
    // owns the edit gives its own.
    void setMessageBoxes(std::shared_ptr<MessageBoxes> boxes);

    // The separators are those of the format settings at the time of the call.
    void setEditMask(const QString& mask);
    QString editMask() const { return m_mask; }

    // The text with a blank in each unfilled place (and the literals, unless the mask drops them).
    QString maskedText() const;
    // Puts each character of `text` in its place: a digit fills it, anything else leaves it
    // unfilled. Counts as no change by the user.
    void setMaskedText(const QString& text);

    // Every required place is filled.
    bool isComplete() const;
    // Raises InvalidInputError naming the text when a required place is unfilled.
    void validateEdit() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Place { Literal, Required, Optional };
    bool leaveRefused() const;
    void refuseLeave();
    void stopSwallowingClicks();

    std::shared_ptr<MessageBoxes> m_boxes;
    QString m_mask;
    QList<Place> m_places;
    bool m_keepLiterals = true;
    QChar m_blank = QLatin1Char('_');
    QString m_textOnFocus;
    bool m_swallowingClicks = false;
    bool m_windowLeft = false; // the focus went with the window, which is still shown
};

} // namespace platform
