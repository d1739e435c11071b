// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/MaskEdit.h"

#include "platform/DateTime.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/MessageBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace platform {

// A line edit for digits in a fixed pattern, which refuses to be left while a changed text is
// incomplete. setEditMask turns the mask into m_places, one entry for each shown position, and the
// reading, writing and checking methods walk that list beside the displayed text. Tab is refused
// before the focus moves, in focusNextPrevChild; other moves are reversed afterwards by
// focusOutEvent. Either way refuseLeave reports it by letting validateEdit throw inside guarded,
// which shows the message in m_boxes.
TMaskEdit::TMaskEdit(QWidget* parent) : QLineEdit(parent), m_boxes(screenMessageBoxes()) {}

void TMaskEdit::setMessageBoxes(std::shared_ptr<MessageBoxes> boxes) {
    // A null pointer is ignored and the present boxes stay, because guarded dereferences them when
    // a handler throws.
    if (boxes)
        m_boxes = std::move(boxes);
}

TMaskEdit::~TMaskEdit() {
    // If the edit dies before the deferred call in focusOutEvent runs, that call is dropped, so
    // the filter is taken off here.
    stopSwallowingClicks();
}

// The mask has up to three parts separated by semicolons: the places, whether literals belong to
// the text, and the blank character. The digits 0 and 9 swap meaning on the way to Qt: 0 is a
// required digit here but an optional one in Qt's masks. So "!99/00;0;_" becomes "00\/99;_" when
// the date separator is a slash, with two optional places, a literal and two required ones.
void TMaskEdit::setEditMask(const QString& mask) {
    m_mask = mask;
    m_places.clear();
    m_keepLiterals = true;
    m_blank = QLatin1Char('_');

    QString qtMask;
    auto literal = [&](QChar c) {
        m_places.append(Place::Literal);
        // Each literal is escaped, otherwise one that is also a Qt mask character, such as A or 9,
        // would become an input place.
        qtMask += QLatin1Char('\\');
        qtMask += c;
    };
    qsizetype i = 0;
    if (mask.startsWith(QLatin1Char('!')))
        ++i;
    for (; i < mask.size(); ++i) {
        const QChar c = mask.at(i);
        if (c == QLatin1Char(';'))
            break;
        // Takes the next character as it is, so "\;" gives a literal semicolon instead of ending
        // the places. A backslash at the very end is itself a literal.
        if (c == QLatin1Char('\\') && i + 1 < mask.size()) {
            literal(mask.at(++i));
        } else if (c == QLatin1Char('0')) {
            m_places.append(Place::Required);
            qtMask += QLatin1Char('9');
        } else if (c == QLatin1Char('9')) {
            m_places.append(Place::Optional);
            qtMask += QLatin1Char('0');
        } else if (c == QLatin1Char(':')) {
            literal(formatSettings().timeSeparator);
        } else if (c == QLatin1Char('/')) {
            literal(formatSettings().dateSeparator);
        } else {
            literal(c);
        }
    }
    // The rest starts at the semicolon, so field 0 is empty, field 1 is the literals flag and
    // field 2 the blank. Without a semicolon there is just one empty field and the defaults set
    // above stay.
    const QStringList fields = mask.mid(i).split(QLatin1Char(';'));
    if (fields.size() > 1 && !fields.at(1).isEmpty())
        m_keepLiterals = fields.at(1) != QLatin1String("0");
    if (fields.size() > 2 && !fields.at(2).isEmpty())
        m_blank = fields.at(2).at(0);

    setInputMask(qtMask + QLatin1Char(';') + m_blank);
    setMaxLength(int(m_places.size()));
    setModified(false);
}

// Blanks become spaces, so each character keeps its position for setMaskedText. With "12/3_"
// shown, the result is "12/3 ", or "123 " when literals are not kept.
QString TMaskEdit::maskedText() const {
    const QString shown = displayText();
    QString text;
    for (qsizetype i = 0; i < m_places.size() && i < shown.size(); ++i) {
        if (m_places.at(i) == Place::Literal) {
            if (m_keepLiterals)
                text += shown.at(i);
        } else {
            text += shown.at(i) == m_blank ? QLatin1Char(' ') : shown.at(i);
        }
    }
    return text;
}

void TMaskEdit::setMaskedText(const QString& text) {
    // Qt's own setText moves characters to the next place that takes them; each one is put in
    // its own place here instead.
    QLineEdit::setText(QString());
    qsizetype from = 0;
    for (qsizetype i = 0; i < m_places.size(); ++i) {
        if (m_places.at(i) == Place::Literal && !m_keepLiterals)
            continue;
        // The position is used up even if its character is not usable, which keeps the rest
        // aligned. For the mask "00/00;0" the text "12 4" fills places 0, 1 and 4 and leaves place
        // 3 blank.
        const qsizetype at = from++;
        if (m_places.at(i) == Place::Literal || at >= text.size())
            continue;
        const QChar c = text.at(at);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            setCursorPosition(int(i));
            insert(QString(c));
        }
    }
    setCursorPosition(0);
    // insert marks the edit as modified. Without this reset, a text set by the program would count
    // as typed, and leaveRefused could hold the user in it.
    setModified(false);
}

bool TMaskEdit::isComplete() const {
    const QString shown = displayText();
    for (qsizetype i = 0; i < m_places.size() && i < shown.size(); ++i) {
        // Optional places may stay blank; only a required one makes the text incomplete.
        if (m_places.at(i) == Place::Required && shown.at(i) == m_blank)
            return false;
    }
    return true;
}

void TMaskEdit::validateEdit() const {
    if (!isComplete())
        throw InvalidInputError(
            QStringLiteral("Invalid input \"%1\": every place must be filled in. Press Escape to undo the change")
                .arg(displayText()));
}

bool TMaskEdit::leaveRefused() const {
    // An incomplete text that was not modified may be left, so the user can pass through an empty
    // edit.
    return isModified() && !isComplete();
}

void TMaskEdit::refuseLeave() {
    QApplication::beep();
    guarded(m_boxes, [this] { validateEdit(); });
}

void TMaskEdit::focusInEvent(QFocusEvent* event) {
    // The window coming back to the front with the edit still focused, after a message box for
    // one, is no new visit: Escape still undoes what was typed since the edit was entered.
    const bool back = event->reason() == Qt::ActiveWindowFocusReason && m_windowLeft;
    // The flag serves for one return only, so it is cleared after back has been worked out from
    // it.
    m_windowLeft = false;
    if (event->reason() != Qt::PopupFocusReason && !back)
        m_textOnFocus = maskedText();
    QLineEdit::focusInEvent(event);
}

void TMaskEdit::showEvent(QShowEvent* event) {
    // Being shown again starts a new visit, so the next focus records the text for Escape afresh,
    // even if it comes with the window's activation.
    m_windowLeft = false;
    QLineEdit::showEvent(event);
}

void TMaskEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A window that loses activation because it is being hidden does not count as left.
    m_windowLeft = event->reason() == Qt::ActiveWindowFocusReason && window()->isVisible();
    // Only a move to another control of this window is checked: not a switch to another
    // window, a menu, or the window going away.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    QWidget* next = QApplication::focusWidget();
    if (!next || next == this || next->window() != window() || !window()->isVisible() || !leaveRefused())
        return;
    // The press that moved the focus must not also press what it landed on.
    if (reason == Qt::MouseFocusReason && !m_swallowingClicks) {
        m_swallowingClicks = true;
        // Installed on the application, the filter sees the events of every widget; eventFilter
        // picks out the mouse buttons.
        qApp->installEventFilter(this);
    }
    // Waits for the event loop, because the focus change is still under way here. With this as
    // context, the call is dropped if the edit is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Has to come before refuseLeave, or the filter would also swallow the clicks on the
        // message box's buttons.
        stopSwallowingClicks();
        if (!window()->isVisible())
            return;
        setFocus(Qt::OtherFocusReason);
        refuseLeave();
    });
}

bool TMaskEdit::focusNextPrevChild(bool next) {
    if (leaveRefused()) {
        refuseLeave();
        // True tells Qt that the Tab key has been dealt with, so the focus stays here.
        return true;
    }
    return QLineEdit::focusNextPrevChild(next);
}

void TMaskEdit::keyPressEvent(QKeyEvent* event) {
    // Escape is taken only when there is something to undo. setMaskedText clears the modified
    // state, so a second Escape goes on to QLineEdit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && isModified() &&
        maskedText() != m_textOnFocus) {
        setMaskedText(m_textOnFocus);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

bool TMaskEdit::eventFilter(QObject* watched, QEvent* event) {
    // The edit's own clicks still arrive, as do keys and other events for the rest of the program.
    if (m_swallowingClicks && watched != this && watched->isWidgetType()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            break;
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

void TMaskEdit::stopSwallowingClicks() {
    // Both the destructor and the deferred call come here, so a call with no filter installed must
    // do nothing.
    if (!m_swallowingClicks)
        return;
    m_swallowingClicks = false;
    qApp->removeEventFilter(this);
}

} // namespace platform
