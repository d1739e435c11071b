// SPDX-License-Identifier: GPL-3.0-or-later
#include "forms/SettingsForm.h"

#include "forms/DesignFont.h"
#include "forms/Durations.h"
#include "platform/desktop/Guard.h"
#include "platform/desktop/MaskEdit.h"
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/StoredPicture.h"
#include "platform/desktop/WindowState.h"
#include "recorder/Recorder.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr QPoint DesignedPlace(356, 230);
constexpr QSize OuterSize(355, 265);

// The apply button's glyph: a clock face, and the same face greyed for the disabled button,
// drawn for a screen of `scale` device pixels a pixel, so that it stays sharp at a scale of 2.
QPixmap clockFace(bool enabled, qreal scale) {
    QPixmap picture(QSize(18, 18) * scale);
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = enabled ? QColor(0, 0, 0) : QColor(128, 128, 128);
    painter.setPen(QPen(ink, 1.2));
    painter.setBrush(enabled ? QColor(255, 255, 224) : QColor(224, 224, 224));
    painter.drawEllipse(QRectF(1.5, 1.5, 15, 15));
    const QPointF centre(9, 9);
    for (int hour = 0; hour < 12; hour += 3) {
        painter.save();
        painter.translate(centre);
        painter.rotate(hour * 30);
        painter.drawLine(QPointF(0, -6.5), QPointF(0, -5));
        painter.restore();
    }
    painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, QPointF(9, 4));
    painter.drawLine(centre, QPointF(12.5, 9));
    painter.setPen(QPen(enabled ? QColor(192, 0, 0) : ink, 1));
    painter.drawLine(centre, QPointF(6, 12.5));
    return picture;
}

// The scales a desktop is set to, for each of which the glyph is drawn; the icon picks the
// nearest one at or above the screen's.
constexpr qreal GlyphScales[] = {1, 1.25, 1.5, 2, 3};

} // namespace

TSettingsForm::TSettingsForm(MonitorServices services, recorder::Recorder& recorder, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_services(std::move(services)), m_recorder(recorder) {
    createControls();
}

TSettingsForm::~TSettingsForm() = default;

void TSettingsForm::createControls() {
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowIcon(QIcon(QPixmap::fromImage(platform::storedTrayPicture())));
    setFont(forms::designFont(QStringLiteral("MS Sans Serif"), 11));
    // The window system's frame is not known yet: the client takes the whole outer size until
    // it is (fitOuterSize).
    setFixedSize(OuterSize);
    move(DesignedPlace);

    Settings = new QGroupBox(QStringLiteral("Settings"), this);
    Settings->setObjectName(QStringLiteral("Settings"));
    Settings->setGeometry(8, 8, 329, 89);

    LabelTotal = new QLabel(QStringLiteral("Total :"), Settings);
    LabelTotal->setObjectName(QStringLiteral("LabelTotal"));
    LabelTotal->setTextFormat(Qt::PlainText);
    LabelTotal->move(8, 24);
    LabelTotal->adjustSize();

    Label1 = new QLabel(QStringLiteral("New Total (hh:mm:ss):"), Settings);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 48);
    Label1->adjustSize();

    ResetTotal = new platform::TMaskEdit(Settings);
    ResetTotal->setObjectName(QStringLiteral("ResetTotal"));
    ResetTotal->setMessageBoxes(m_services.boxes);
    ResetTotal->setGeometry(120, 48, 145, 21);
    ResetTotal->setEditMask(QStringLiteral("!00:00:00;1;*"));
    ResetTotal->setMaskedText(QStringLiteral("  :  :  "));
    // A screen reader names the edit by its label, not by the group around it.
    Label1->setBuddy(ResetTotal);
    ResetTotal->setAccessibleName(Label1->text());
    // Return in a complete entry applies it, as the clock button does; an unfinished one waits.
    connect(ResetTotal, &QLineEdit::returnPressed, this, [this] {
        if (ResetTotal->isComplete())
            platform::guarded(m_services.boxes, [this] { SpeedButton1Click(); });
    });

    SpeedButton1 = new QToolButton(Settings);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(288, 48, 25, 25);
    SpeedButton1->setAutoRaise(true);
    // Reached by Tab, so the keyboard alone can apply a total; a click never takes the focus, so
    // it works on the text as it stands, even unfinished.
    SpeedButton1->setFocusPolicy(Qt::TabFocus);
    SpeedButton1->setToolTip(QStringLiteral("Set the total"));
    SpeedButton1->setAccessibleName(QStringLiteral("Set the total"));
    QIcon glyph;
    for (const qreal scale : GlyphScales) {
        glyph.addPixmap(clockFace(true, scale), QIcon::Normal);
        glyph.addPixmap(clockFace(false, scale), QIcon::Disabled);
    }
    SpeedButton1->setIcon(glyph);
    SpeedButton1->setIconSize(QSize(18, 18));
    connect(SpeedButton1, &QToolButton::clicked, this,
            [this] { platform::guarded(m_services.boxes, [this] { SpeedButton1Click(); }); });

    BitBtn1 = new QPushButton(QStringLiteral("&OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(133, 208, 81, 25);
    // Enter in the edit must not hide the dialog past the edit's own check.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this,
            [this] { platform::guarded(m_services.boxes, [this] { BitBtn1Click(); }); });

    setTabOrder(ResetTotal, SpeedButton1);
    setTabOrder(SpeedButton1, BitBtn1);
    ResetTotal->setFocus();
}

void TSettingsForm::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        // At its designed place from the first showing on, with the frame it will have, or as
        // near it as keeps it whole on the screen.
        if (!m_outerSizeFitted) {
            const QMargins frame = platform::frameMargins(this);
            m_outerSizeFitted = !frame.isNull();
            fixClientSize(OuterSize.shrunkBy(frame));
            platform::placeFrameOnScreen(this, DesignedPlace);
        } else {
            // Placed before it was shown; on a small screen at a large scale that place can be
            // off the screen.
            platform::keepFrameOnScreen(this);
        }
        platform::keepOffTaskbar(this);
        platform::keepFixedSize(this);
        // Typing goes to the entry at every showing, from its first place, wherever the focus
        // was when the dialog was hidden (the clock button, after a total was set by keyboard).
        ResetTotal->setCursorPosition(0);
        ResetTotal->setFocus();
        platform::guarded(m_services.boxes, [this] { FormShow(); });
    }
    QDialog::showEvent(event);
    fitOuterSize();
}

void TSettingsForm::changeEvent(QEvent* event) {
    // Asked to fill the screen all the same (a window manager's key, a double click on the
    // title), it stays at its size.
    constexpr Qt::WindowStates filling = Qt::WindowMaximized | Qt::WindowFullScreen;
    if (event->type() == QEvent::WindowStateChange && (windowState() & filling))
        setWindowState(windowState() & ~filling);
    QDialog::changeEvent(event);
}

void TSettingsForm::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    fitOuterSize();
}

void TSettingsForm::fitOuterSize() {
    // Where the window manager could not tell the frame before the first showing.
    if (m_outerSizeFitted || !windowHandle())
        return;
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    m_outerSizeFitted = true;
    fixClientSize(OuterSize.shrunkBy(frame));
}

void TSettingsForm::fixClientSize(const QSize& size) {
    // A fixed window like the about box: maximized, its few controls would sit in the corner of
    // a screen of grey.
    setFixedSize(size);
    platform::keepFixedSize(this);
}

void TSettingsForm::FormShow() {
    // The stored total alone: a connection in progress is not added here.
    LabelTotal->setText(QStringLiteral("Total : ") +
                        forms::IntToMonitor(*m_services.boxes, m_recorder.accounting().totalSeconds()));
    LabelTotal->adjustSize();
}

void TSettingsForm::SpeedButton1Click() {
    using platform::MessageBox;
    const MessageBox::Answer answer = m_services.boxes->show(
        QStringLiteral("The new Total is : ") + ResetTotal->maskedText(), MessageBox::Icon::Information,
        MessageBox::Yes | MessageBox::No, MessageBox::Yes, MessageBox::No);
    if (answer != MessageBox::Answer::Yes)
        return;
    // Converted from the text as it is now, after the box's own loop.
    const std::int32_t seconds = forms::MonitorToInt(*m_services.boxes, ResetTotal->maskedText());
    if (seconds != -1)
        m_recorder.accounting().resetTotal(seconds);
    hide();
}

void TSettingsForm::BitBtn1Click() {
    hide();
}
