// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A link label in the palette's link colour (blue in a light theme), not underlined, with a
// hand cursor; in the visited-link colour while the left button is held on it. A link colour
// that does not stand out from the background by 4.5:1 is drawn lighter or darker until it does. A click hands the
// caption to the desktop, which opens a mail link in the user's mail program; a caption that is blank once trimmed does
// nothing, and whether the desktop managed is not looked at. Its context menu has one item, "Copy", which puts the
// whole caption on the clipboard. It takes the focus by Tab (drawn with a focus frame), and
// Return, Enter or Space open it as a click does; a screen reader meets it as a link, which its
// press action opens.

#include <QLabel>
#include <QUrl>

#include <functional>

class QMenu;

namespace platform {

class TUrlLabel : public QLabel {
    Q_OBJECT
public:
    explicit TUrlLabel(QWidget* parent = nullptr);
    ~TUrlLabel() override;

    // What a click hands to the desktop for this caption; an empty URL when there is nothing to
    // open. A mail link loses the blanks after "mailto:", which no mail program takes.
    static QUrl target(const QString& caption);

    QMenu* contextMenu() const { return m_menu; }
    // The colour the caption is drawn in now.
    QColor textColour() const;

    // Who opens a link, as the owner chooses; empty: QDesktopServices::openUrl.
    using Opener = std::function<bool(const QUrl&)>;
    void setOpener(Opener opener) { m_opener = std::move(opener); }

    // What a click does: hands the caption's link to the opener.
    void open();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPressed(bool pressed);
    void copyCaption();

    QMenu* m_menu = nullptr;
    Opener m_opener;
    bool m_pressed = false;
};

} // namespace platform
