// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/UrlLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The wanted colour, or the nearest of its hue that stands out from the background by WCAG's
// 4.5:1: lighter on a dark background, darker on a light one. Some dark themes give links a blue
// that is hard to read on their own panels.
QColor readableOn(const QColor& wanted, const QColor& background) {
    constexpr double Enough = 4.5;
    if (contrast(wanted, background) >= Enough)
        return wanted;
    const bool lighter = luminance(background) < 0.18;
    float hue, saturation, lightness, alpha;
    wanted.toHsl().getHslF(&hue, &saturation, &lightness, &alpha);
    for (int step = 1; step <= 100; ++step) {
        const float l = lighter ? lightness + (1 - lightness) * step / 100.0f : lightness * (1 - step / 100.0f);
        const QColor candidate = QColor::fromHslF(hue, saturation, l, alpha);
        if (contrast(candidate, background) >= Enough)
            return candidate.toRgb();
    }
    return lighter ? QColor(Qt::white) : QColor(Qt::black);
}

// What a screen reader is told of the label: a link named by its caption, opened by its press
// action, rather than the static text of a plain label.
class AccessibleUrlLabel : public QAccessibleWidget {
public:
    explicit AccessibleUrlLabel(TUrlLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && !widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (t == QAccessible::Name)
            return static_cast<const TUrlLabel*>(widget())->text();
        if (t == QAccessible::Value)
            return TUrlLabel::target(static_cast<const TUrlLabel*>(widget())->text()).toString();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction())
            static_cast<TUrlLabel*>(widget())->open();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface* accessibleUrlLabel(const QString& className, QObject* object) {
    if (className == QLatin1String("platform::TUrlLabel") && object && object->isWidgetType())
        return new AccessibleUrlLabel(static_cast<TUrlLabel*>(object));
    return nullptr;
}

} // namespace

TUrlLabel::TUrlLabel(QWidget* parent) : QLabel(parent) {
    static const bool accessibleAsLink = [] {
        QAccessible::installFactory(&accessibleUrlLabel);
        return true;
    }();
    Q_UNUSED(accessibleAsLink);
    // Reached by Tab like a link of a web page; a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    // The caption is shown as it stands, never as markup or as a link of QLabel's own.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont underlineOff = font();
    underlineOff.setUnderline(false);
    setFont(underlineOff);
    setPressed(false);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("UrlLabelMenu"));
    QAction* copy = m_menu->addAction(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("Copy"));
    connect(copy, &QAction::triggered, this, &TUrlLabel::copyCaption);
}

TUrlLabel::~TUrlLabel() = default;

QUrl TUrlLabel::target(const QString& caption) {
    QString text = caption.trimmed();
    if (text.isEmpty())
        return {};
    static const QLatin1String mailto("mailto:");
    if (text.startsWith(mailto, Qt::CaseInsensitive))
        text = mailto + text.mid(mailto.size()).trimmed();
    // Only a whole URL with a scheme goes out; it is handed over as one argument, never through
    // a shell.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return {};
    return url;
}

void TUrlLabel::setPressed(bool pressed) {
    m_pressed = pressed;
    setForegroundRole(pressed ? QPalette::LinkVisited : QPalette::Link);
    update();
}

QColor TUrlLabel::textColour() const {
    // The desktop's link colours, read at each painting, so they follow a change of theme.
    return readableOn(palette().color(foregroundRole()), palette().color(backgroundRole()));
}

void TUrlLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPalette colours = palette();
    colours.setColor(foregroundRole(), textColour());
    style()->drawItemText(&painter, contentsRect(), int(alignment()), colours, isEnabled(), text(), foregroundRole());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void TUrlLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Taken here, so that Return opens the link rather than pressing the window's default button.
        if (event->modifiers() & ~Qt::KeypadModifier) {
            QLabel::keyPressEvent(event);
            return;
        }
        event->accept();
        open();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}

void TUrlLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setPressed(true);
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void TUrlLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressed) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    setPressed(false);
    event->accept();
    // A press that is let go elsewhere is not a click.
    if (!rect().contains(event->position().toPoint()))
        return;
    open();
}

void TUrlLabel::open() {
    const QUrl url = target(text());
    if (url.isEmpty())
        return;
    if (m_opener)
        m_opener(url);
    else
        QDesktopServices::openUrl(url);
}

void TUrlLabel::contextMenuEvent(QContextMenuEvent* event) {
    m_menu->popup(event->globalPos());
    event->accept();
}

void TUrlLabel::copyCaption() {
    QApplication::clipboard()->setText(text());
}

} // namespace platform
