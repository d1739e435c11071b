// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The help program's window: one non-modal viewer for the whole process, reused and raised by
// every help request.

#include <QStringList>
#include <QUrl>
#include <QWidget>

class QPushButton;
class QTextBrowser;

namespace platform {

// The folders searched for a bare help file name, in order: beside the program, then
// share/konnarit of the install prefix.
QStringList helpSearchDirs();

class HelpViewer : public QWidget {
    Q_OBJECT

public:
    // The viewer, created on first use (transient for the owner's window when there is one),
    // shown and raised.
    static HelpViewer* open(QWidget* owner);
    // The viewer if one exists, else null.
    static HelpViewer* instance();
    // Closes and destroys the viewer if one exists.
    static void quit();

    // Shows the file at its top; false, with the reason in the window, when it cannot be read.
    bool showContents(const QString& path);
    // Says in the window that the file is nowhere to be found.
    void showMissing(const QString& file, const QStringList& searchedDirs);

    QTextBrowser* browser() const { return m_browser; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* contentsButton() const { return m_contents; }

private:
    explicit HelpViewer(QWidget* parent);
    void showNotice(const QString& sentence);
    void goToContents();

    QTextBrowser* m_browser = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_contents = nullptr;
    QPushButton* m_close = nullptr;
    QUrl m_contentsUrl;
};

} // namespace platform
