// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/HelpViewer.h"

#include "platform/ProgramName.h"
#include "platform/desktop/AccessibleFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace platform {

namespace {
// Runs one help window for the process: open() makes or reuses it, then showContents() loads a
// file, or showMissing() puts a sentence in its place. g_viewer goes null by itself when the
// window is destroyed, be it by closing, by quit(), with its parent or at exit, so the next open()
// builds a new one. The Contents button is enabled only while m_contentsUrl holds a file's
// address.
QPointer<HelpViewer> g_viewer;
} // namespace

QStringList helpSearchDirs() {
    const QString bin = QCoreApplication::applicationDirPath();
    // A program in /usr/bin named konnarit gives /usr/bin and /usr/share/konnarit: cleanPath folds
    // the ".." away as text.
    return {QDir::cleanPath(bin), QDir::cleanPath(bin + QStringLiteral("/../share/") + programName())};
}

HelpViewer::HelpViewer(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(programTitle() + QStringLiteral(" Help"));
    // The help window belongs to the help program: it never keeps the monitor running, and
    // closing it frees it, so a later request starts afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    readAsFrame(this);

    m_contents = new QPushButton(QStringLiteral("&Contents"), this);
    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_close = new QPushButton(QStringLiteral("C&lose"), this);
    m_browser = new QTextBrowser(this);
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(false);
    m_back->setEnabled(false);
    m_contents->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    // Back follows the browser's history, so it is enabled only when there is a page to return to.
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QPushButton::setEnabled);
    connect(m_contents, &QPushButton::clicked, this, &HelpViewer::goToContents);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    // A viewer left open at exit goes with the program.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { delete this; });

    resize(620, 520);
}

HelpViewer* HelpViewer::open(QWidget* owner) {
    // The parent is the owner's top-level window, which takes the viewer with it when destroyed.
    // An existing viewer keeps its first parent, whatever owner a later call passes.
    if (!g_viewer)
        g_viewer = new HelpViewer(owner ? owner->window() : nullptr);
    // Clears the minimized bit alone, so a maximized viewer comes back maximized.
    g_viewer->setWindowState(g_viewer->windowState() & ~Qt::WindowMinimized);
    g_viewer->show();
    g_viewer->raise();
    g_viewer->activateWindow();
    return g_viewer;
}

HelpViewer* HelpViewer::instance() {
    return g_viewer;
}

void HelpViewer::quit() {
    delete g_viewer;
}

bool HelpViewer::showContents(const QString& path) {
    // Opened only to learn whether it can be read, and the reason if not; the browser loads the
    // file itself from its URL.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showNotice(QStringLiteral("The help file %1 cannot be read: %2.").arg(path, file.errorString()));
        return false;
    }
    file.close();
    m_contentsUrl = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    m_browser->clearHistory();
    m_browser->setSource(m_contentsUrl, QTextDocument::HtmlResource);
    m_contents->setEnabled(true);
    return true;
}

void HelpViewer::showMissing(const QString& file, const QStringList& searchedDirs) {
    if (searchedDirs.isEmpty()) {
        showNotice(QStringLiteral("The help file %1 does not exist.").arg(file));
        return;
    }
    QStringList places;
    for (const QString& dir : searchedDirs)
        places << QDir::toNativeSeparators(dir);
    // Folders A, B and C read "A, B or C", a single one just "A". takeLast() needs a non-empty
    // list, which the return above ensures.
    const QString last = places.takeLast();
    const QString where = places.isEmpty() ? last : places.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    showNotice(QStringLiteral("The help file %1 was not found in %2.").arg(file, where));
}

void HelpViewer::showNotice(const QString& sentence) {
    m_contentsUrl.clear();
    m_browser->clearHistory();
    m_browser->setSource(QUrl());
    m_browser->setPlainText(sentence);
    m_contents->setEnabled(false);
    // Comes after the source is changed, since that can make the browser signal Back as available.
    m_back->setEnabled(false);
}

void HelpViewer::goToContents() {
    // After a notice the URL is empty and so invalid, and the notice stays.
    if (m_contentsUrl.isValid())
        m_browser->setSource(m_contentsUrl, QTextDocument::HtmlResource);
}

} // namespace platform
