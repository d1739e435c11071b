// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/UrlLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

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

} // namespace

TUrlLabel::TUrlLabel(QWidget* parent) : QLabel(parent) {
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
