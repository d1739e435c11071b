// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/UrlLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QMenu>
#include <QMouseEvent>

namespace platform {

namespace {

TUrlLabel::Opener& opener() {
    static TUrlLabel::Opener open;
    return open;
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

void TUrlLabel::setOpener(Opener open) {
    opener() = std::move(open);
}

void TUrlLabel::setPressed(bool pressed) {
    m_pressed = pressed;
    // The desktop's link colours, readable on its own background, light or dark, and following it
    // when it changes.
    setForegroundRole(pressed ? QPalette::LinkVisited : QPalette::Link);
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
    if (opener())
        opener()(url);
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
